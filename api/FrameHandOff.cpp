#include "api/FrameHandOff.h"

#include <utility>

namespace Vantix {

namespace {

constexpr auto longestSlice = std::chrono::hours(24);

}  // namespace

void FrameHandOff::open() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    ++run_;
    open_ = true;
    // A call of an earlier run that is still on its way out does not hold
    // this run's worker off, nor does the grace after an earlier run's call.
    callsWanting_ = 0;
    callsInside_ = 0;
    lastCallArrived_ = Clock::time_point::min();
    lastCallLeft_ = Clock::time_point::min();
    lastCallTook_ = Clock::duration::zero();
}

void FrameHandOff::close() {
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        open_ = false;
    }
    // A stop is rare: everyone who may sleep, the worker in its grace too.
    callsChanged_.notify_all();
    workerChanged_.notify_all();
}

bool FrameHandOff::workerSleepsForCalls() const {
    // Only an untimed sleep waits for the calls to leave; a timed one looks
    // again at its own time.
    return workerSleep_ == WorkerSleep::Untimed && waiter_ == Waiter::None && callsWanting_ == 0 &&
           callsInside_ == 0;
}

uint64_t FrameHandOff::openRun() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return open_ ? run_ : 0;
}

std::optional<HeldFrame> FrameHandOff::publish(const HeldFrame& frame) {
    std::optional<HeldFrame> displaced;
    bool wakeCalls;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        displaced = std::exchange(slot_, frame);
        wakeCalls = callsSleep();
    }
    if (wakeCalls) callsChanged_.notify_all();
    return displaced;
}

std::optional<HeldFrame> FrameHandOff::take() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return std::exchange(slot_, std::nullopt);
}

bool FrameHandOff::holdsFrame() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return slot_.has_value();
}

FrameHandOff::WorkerTurn FrameHandOff::workerTurn() {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    for (;;) {
        if (!open_) return WorkerTurn::Stop;
        const bool callActive = waiter_ != Waiter::None || callsWanting_ > 0 || callsInside_ > 0;
        const auto handBack = lastCallLeft_ + handBackGrace;
        const auto now = Clock::now();
        if (!callActive && now >= handBack) {
            waiter_ = Waiter::Worker;
            return WorkerTurn::Wait;
        }
        if (!callActive || (now < handBack && lastCallTook_ < handBackGrace)) {
            // Short calls keep coming: looked at again once per grace,
            // however many frames they take meanwhile, and woken by none.
            workerSleep_ = WorkerSleep::Timed;
            workerChanged_.wait_until(guard, handBack);
        } else {
            // Calls take longer than the grace (a slow camera, large frames,
            // a host waiting for a trigger): asleep until the calls have
            // returned, so that a long wait costs no wake-up at all and a
            // stream of long calls one per call, never a kill.
            workerSleep_ = WorkerSleep::Untimed;
            workerChanged_.wait(guard);
        }
        workerSleep_ = WorkerSleep::Awake;
    }
}

std::optional<HeldFrame> FrameHandOff::workerLeavesWait(const std::optional<HeldFrame>& frame) {
    std::optional<HeldFrame> displaced;
    bool wakeCalls;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        waiter_ = Waiter::None;
        if (frame) displaced = std::exchange(slot_, frame);
        wakeCalls = callsSleep();
    }
    if (wakeCalls) callsChanged_.notify_all();
    return displaced;
}

bool FrameHandOff::callWantsWait() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return callsWanting_ > 0;
}

bool FrameHandOff::failWaitingCalls(const std::string& message) {
    bool wakeCalls;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        if (callsWanting_ == 0) return false;
        ++failuresPassed_;
        failurePassed_ = message;
        wakeCalls = callsSleep();
    }
    if (wakeCalls) callsChanged_.notify_all();
    return true;
}

uint64_t FrameHandOff::callArrives(uint64_t run) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    if (run == run_) {
        ++callsWanting_;
        ++callsInside_;
        lastCallArrived_ = Clock::now();
    }
    return failuresPassed_;
}

void FrameHandOff::callDropsWait(uint64_t run) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    if (run == run_) --callsWanting_;
}

void FrameHandOff::callEnds(uint64_t run) {
    bool wakeWorker = false;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        if (run == run_) {
            --callsInside_;
            lastCallLeft_ = Clock::now();
            lastCallTook_ = lastCallLeft_ - lastCallArrived_;
            wakeWorker = workerSleepsForCalls();
        }
    }
    if (wakeWorker) workerChanged_.notify_one();
}

FrameHandOff::CallTurn FrameHandOff::callTurn(uint64_t run, const Deadline& deadline, bool wantsWait,
                                              Clock::time_point askWorkerAt, uint64_t failuresBefore,
                                              std::optional<HeldFrame>& frame, std::string& failure) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    for (;;) {
        if (slot_) {
            frame = std::exchange(slot_, std::nullopt);
            return CallTurn::Frame;
        }
        // Before the stop: a failure passed to the call is never dropped.
        if (wantsWait && failuresPassed_ != failuresBefore) {
            failure = failurePassed_;
            return CallTurn::Failed;
        }
        if (!open_ || run_ != run) return CallTurn::Stopped;
        const auto now = Clock::now();
        if (deadline && now >= *deadline) return CallTurn::TimedOut;
        const bool workerWaits = wantsWait && waiter_ == Waiter::Worker;
        if (wantsWait && waiter_ == Waiter::None) {
            waiter_ = Waiter::Call;
            asksEndedAtCallWait_ = asksEnded_;
            return CallTurn::Wait;
        }
        if (workerWaits && now >= askWorkerAt) {
            ++asksBegun_;
            return CallTurn::EndWorkerWait;
        }
        // Woken by a frame, the end of the run, or the producer wait coming
        // free; while the worker still holds it, it is asked again at askWorkerAt.
        auto until = deadline;
        if (workerWaits && (!until || *until > askWorkerAt)) until = askWorkerAt;
        // A far bound is waited for in slices: a time point near the clock's
        // end is more than some run-times' timed waits can take.
        if (until && *until - now > longestSlice) until = now + longestSlice;
        ++callsSleeping_;
        if (until) {
            callsChanged_.wait_until(guard, *until);
        } else {
            callsChanged_.wait(guard);
        }
        --callsSleeping_;
    }
}

void FrameHandOff::workerAsked() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    ++asksEnded_;
}

bool FrameHandOff::callLeavesWait() {
    bool mayHaveBeenAsked;
    bool wakeCalls;
    bool wakeWorker;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        waiter_ = Waiter::None;
        mayHaveBeenAsked = asksBegun_ > asksEndedAtCallWait_;
        wakeCalls = callsSleep();
        wakeWorker = workerSleepsForCalls();
    }
    if (wakeCalls) callsChanged_.notify_all();
    if (wakeWorker) workerChanged_.notify_one();
    return mayHaveBeenAsked;
}

bool FrameHandOff::callInWait() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return waiter_ == Waiter::Call;
}

}  // namespace Vantix
