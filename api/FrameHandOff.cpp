#include "api/FrameHandOff.h"

#include <algorithm>
#include <utility>

namespace Vantix {

namespace {

constexpr auto longestSlice = std::chrono::hours(24);
constexpr auto never = FrameHandOff::Clock::time_point::max();
constexpr size_t periodWindowFrames = 8;
// However slow the camera, the worker looks again after this long.
constexpr auto longestGrace = std::chrono::milliseconds(250);

}  // namespace

void FrameHandOff::open(size_t buffers) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    ++run_;
    open_ = true;
    buffers_ = buffers;
    // A call of an earlier run that is still on its way out holds no buffer
    // of this run's count; the period is measured afresh (the camera may
    // have been set to another rate meanwhile).
    framesTaken_ = 0;
    period_ = Clock::duration::max();
    lastArrival_ = Clock::time_point::min();
    windowStart_ = Clock::time_point::min();
    windowFrames_ = 0;
    windowCommands_ = 0;
    pacedByCommands_ = false;
    handBackAt_ = Clock::time_point::min();
    rearmWorker();
}

void FrameHandOff::close() {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    open_ = false;
    // Every call of the run ends, also one still sending its command: none
    // stays queued into the next run.
    while (head_ != nullptr) dequeue(*head_);
    rearmWorker();
    // A stop is rare: every sleeping call.
    guard.unlock();
    callsChanged_.notify_all();
}

uint64_t FrameHandOff::openRun() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return open_ ? run_ : 0;
}

std::optional<HeldFrame> FrameHandOff::take() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return std::exchange(slot_, std::nullopt);
}

void FrameHandOff::restore(const HeldFrame& frame) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    slot_ = frame;
}

bool FrameHandOff::holdsFrame() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return slot_.has_value();
}

size_t FrameHandOff::commandingSeats() const {
    size_t count = 0;
    for (const CallSeat* seat = head_; seat != nullptr; seat = seat->next) count += seat->commanded ? 1 : 0;
    return count;
}

size_t FrameHandOff::framesToKeep() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return std::max<size_t>(1, commandingSeats());
}

void FrameHandOff::leaveWait(const FrameBatch& frames, size_t received, FrameBatch& giveBack, bool looked) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    waiter_ = Waiter::None;
    workerReceiving_ = false;
    const auto now = Clock::now();
    if (received > 0) {
        // The period over windows of several frames (a short one would
        // mistake two frames fetched together for a fast camera); the
        // shortest of the run, since frames the producer lost make a window
        // look slower than the camera is.
        if (windowFrames_ == 0 && windowStart_ == Clock::time_point::min()) {
            windowStart_ = now;
        } else {
            windowFrames_ += received;
            if (windowFrames_ >= periodWindowFrames) {
                period_ = std::min(period_, (now - windowStart_) / static_cast<int>(windowFrames_));
                // No more frames than commands: the camera delivers only on
                // command, so no buffer fills while the host is away.
                pacedByCommands_ = windowCommands_ >= windowFrames_;
                windowStart_ = now;
                windowFrames_ = 0;
                windowCommands_ = 0;
            }
        }
        lastArrival_ = now;
    }
    // Keep: the newest of the untaken frame and those received.
    const size_t keep = std::max<size_t>(1, commandingSeats());
    const size_t candidates = (slot_ && (frames.count > 0 || looked) ? 1 : 0) + frames.count;
    size_t drop = candidates > keep ? candidates - keep : 0;
    bool dealtToCall = false;
    auto pass = [&](const HeldFrame& frame) {
        if (drop > 0) {
            --drop;
            giveBack.add(frame);
            return;
        }
        // Deal: to the head call, or into the slot.
        if (head_ != nullptr) {
            CallSeat& seat = *head_;
            dequeue(seat);
            dealtToCall = true;
            seat.frame = frame;
            seat.holdsBuffer = true;
            ++framesTaken_;
        } else if (slot_) {
            giveBack.add(*std::exchange(slot_, frame));
        } else {
            slot_ = frame;
        }
    };
    if (slot_ && (frames.count > 0 || looked)) pass(*std::exchange(slot_, std::nullopt));
    for (size_t i = 0; i < frames.count; ++i) pass(*frames.frames[i]);
    // The grace follows calls only: a worker that fills the slot with no
    // call queued waits again at once.
    if (dealtToCall && head_ == nullptr) beginGrace(now);
    wakeCalls(guard);
}

void FrameHandOff::beginGrace(Clock::time_point now) {
    auto at = now + handBackGrace;
    if (pacedByCommands_) {
        // Nothing to keep cycling: the longest grace, which also keeps the
        // timer far ahead (cheap to set) for a host commanding frame after frame.
        at = now + longestGrace;
    } else if (period_ != Clock::duration::max() && lastArrival_ != Clock::time_point::min()) {
        // Once the period is known, just before the buffers the producer
        // can still fill would run out (the library holds the others): at a
        // low rate that is far off, so a host that calls frame after frame
        // keeps the timer far ahead of every call.
        const size_t held = framesTaken_ + (slot_ ? 1 : 0);
        const size_t free = buffers_ > held ? buffers_ - held : 0;
        at = std::min(lastArrival_ + period_ * static_cast<int>(free > 1 ? free - 1 : 0), now + longestGrace);
    }
    handBackAt_ = at;
    rearmWorker();
}

FrameHandOff::Clock::time_point FrameHandOff::workerWakeAt() const {
    if (!open_) return Clock::time_point::min();
    auto at = requeuesKept_ ? nextOfferAt_ : never;
    if (waiter_ == Waiter::None && head_ == nullptr) at = std::min(at, handBackAt_);
    return at;
}

void FrameHandOff::rearmWorker() {
    const auto at = workerWakeAt();
    if (at == workerTimerAt_) return;
    // Within half a period of what is set: close enough (the grace keeps a
    // period's margin), and not worth setting the timer anew.
    const bool finite = at != never && at != Clock::time_point::min() && workerTimerAt_ != never &&
                        workerTimerAt_ != Clock::time_point::min();
    if (finite && period_ != Clock::duration::max() &&
        (at > workerTimerAt_ ? at - workerTimerAt_ : workerTimerAt_ - at) <= period_ / 2) {
        return;
    }
    // Setting a timer to expire soon costs as much as a few frames' work on
    // some machines (the processor's timer is programmed anew). A call that
    // arrives leaves the grace's timer set when it is due only after the
    // call should have its frame: the call sets it anew as it leaves, and
    // a call that takes longer costs the worker one look, not a disarm per
    // call.
    if (at == never && workerTimerAt_ != Clock::time_point::min() && period_ != Clock::duration::max() &&
        workerTimerAt_ >= Clock::now() + period_) {
        return;
    }
    workerTimerAt_ = at;
    if (at == never) {
        workerTimer_.disarm();
    } else {
        workerTimer_.armAt(at);
    }
}

FrameHandOff::WorkerTurn FrameHandOff::workerTurn(const std::function<bool()>& requeuesKept) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    for (;;) {
        if (!open_) return WorkerTurn::Stop;
        const auto now = Clock::now();
        requeuesKept_ = requeuesKept();
        if (!requeuesKept_) {
            nextOfferAt_ = never;
        } else if (nextOfferAt_ == never) {
            nextOfferAt_ = now + offerPeriod;
        }
        if (waiter_ == Waiter::None && head_ == nullptr && now >= handBackAt_) {
            waiter_ = Waiter::Worker;
            workerWaitBounded_ = requeuesKept_;
            asksEndedAtWait_ = asksEnded_;
            // The timer may be set for the grace that has just passed.
            rearmWorker();
            return workerWaitBounded_ ? WorkerTurn::WaitBounded : WorkerTurn::Wait;
        }
        if (requeuesKept_ && now >= nextOfferAt_) {
            nextOfferAt_ = now + offerPeriod;
            rearmWorker();
            return WorkerTurn::Offer;
        }
        rearmWorker();
        guard.unlock();
        workerTimer_.wait();
        guard.lock();
        // Whatever woke it is looked at afresh; the timer is set again below.
        workerTimerAt_ = Clock::time_point::min();
    }
}

void FrameHandOff::workerReceiving() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    workerReceiving_ = true;
}

bool FrameHandOff::passFailure(const std::string& message) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    if (head_ == nullptr) return false;
    CallSeat& seat = *head_;
    dequeue(seat);
    seat.failure = message;
    if (head_ == nullptr) beginGrace(Clock::now());
    wakeCalls(guard);
    return true;
}

bool FrameHandOff::abortWasAsked(bool worker) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return asksBegun_ > asksEndedAtWait_ || (worker && head_ != nullptr);
}

bool FrameHandOff::requeueKept() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    if (!requeuesKept_) {
        requeuesKept_ = true;
        nextOfferAt_ = Clock::now() + offerPeriod;
        rearmWorker();
    }
    if (waiter_ != Waiter::Worker || workerWaitBounded_) return false;
    ++asksBegun_;
    return true;
}

void FrameHandOff::enqueue(CallSeat& seat) {
    seat.next = nullptr;
    seat.queued = true;
    if (tail_ != nullptr) {
        tail_->next = &seat;
    } else {
        head_ = &seat;
    }
    tail_ = &seat;
}

void FrameHandOff::dequeue(CallSeat& seat) {
    if (!seat.queued) return;
    CallSeat* previous = nullptr;
    for (CallSeat* at = head_; at != &seat; at = at->next) previous = at;
    (previous != nullptr ? previous->next : head_) = seat.next;
    if (tail_ == &seat) tail_ = previous;
    seat.next = nullptr;
    seat.queued = false;
}

void FrameHandOff::wakeCalls(std::unique_lock<Platform::Mutex>& guard) {
    const bool wake = callsSleeping_ > 0;
    guard.unlock();
    if (wake) callsChanged_.notify_all();
}

void FrameHandOff::callArrives(CallSeat& seat) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    if (seat.run == 0 || seat.run != run_ || !open_) {
        seat.run = 0;
        return;
    }
    enqueue(seat);
    if (seat.commanded) ++windowCommands_;
    const auto arrived = Clock::now();
    if (!pacedByCommands_ && period_ != Clock::duration::max() && lastArrival_ != Clock::time_point::min() &&
        head_ == &seat && arrived < lastArrival_ + period_) {
        // A call that will wait for the next frame: the grace it will begin
        // when that frame comes, a period after the last one, is set now,
        // while it waits; as it leaves with its frame the timer is then set
        // already, and the time from the frame to the host costs no timer.
        const size_t held = framesTaken_ + (slot_ ? 1 : 0);
        const size_t free = buffers_ > held ? buffers_ - held : 0;
        const auto frameDue = lastArrival_ + period_;
        const auto at = frameDue + period_ * static_cast<int>(free > 1 ? free - 1 : 0);
        if (at != workerTimerAt_) {
            workerTimerAt_ = at;
            workerTimer_.armAt(at);
        }
        return;
    }
    // A call is queued: the worker is not needed until it leaves.
    rearmWorker();
}

void FrameHandOff::callLeaves(CallSeat& seat) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    if (!seat.queued) return;
    const bool wasHead = head_ == &seat;
    dequeue(seat);
    if (head_ == nullptr && seat.run == run_) beginGrace(Clock::now());
    if (wasHead) {
        wakeCalls(guard);  // the next call takes the head
    }
}

FrameHandOff::CallTurn FrameHandOff::callTurn(CallSeat& seat, const Deadline& deadline,
                                              Clock::time_point askWorkerAt) {
    std::unique_lock<Platform::Mutex> guard(mutex_);
    for (;;) {
        if (seat.frame) return CallTurn::Frame;
        // Before the stop: a failure passed to the call is never dropped.
        if (seat.failure) return CallTurn::Failed;
        if (!seat.queued) {
            // Acquisition stopped when the call came: only an untaken frame.
            if (seat.run == 0 && slot_) {
                seat.frame = std::exchange(slot_, std::nullopt);
                return CallTurn::Frame;
            }
            return CallTurn::Stopped;
        }
        if (!open_ || run_ != seat.run) {
            dequeue(seat);
            return CallTurn::Stopped;
        }
        const auto now = Clock::now();
        if (deadline && now >= *deadline) {
            guard.unlock();
            callLeaves(seat);
            return CallTurn::TimedOut;
        }
        const bool atHead = head_ == &seat;
        if (atHead && waiter_ == Waiter::None) {
            waiter_ = Waiter::Call;
            asksEndedAtWait_ = asksEnded_;
            return slot_ ? CallTurn::Look : CallTurn::Wait;
        }
        const bool workerWaits = atHead && waiter_ == Waiter::Worker;
        if (workerWaits && slot_ && !workerReceiving_) {
            // The worker fetches everything the producer holds before it
            // deals: nothing newer is there.
            dequeue(seat);
            seat.frame = std::exchange(slot_, std::nullopt);
            seat.holdsBuffer = true;
            ++framesTaken_;
            if (head_ == nullptr) beginGrace(now);
            return CallTurn::Frame;
        }
        if (workerWaits && !workerReceiving_ && now >= askWorkerAt) {
            ++asksBegun_;
            return CallTurn::EndWorkerWait;
        }
        // Woken by a frame, the end of the run, or the head or the producer
        // wait coming free; while the worker still holds the wait, it is asked
        // again at askWorkerAt.
        auto until = deadline;
        if (workerWaits && !workerReceiving_ && (!until || *until > askWorkerAt)) until = askWorkerAt;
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

void FrameHandOff::callEnds(CallSeat& seat) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    if (seat.holdsBuffer && seat.run == run_ && framesTaken_ > 0) --framesTaken_;
    seat.holdsBuffer = false;
}

bool FrameHandOff::callInWait() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    return waiter_ == Waiter::Call;
}

}  // namespace Vantix
