#include "api/FrameHandOff.h"

#include <utility>

namespace Vantix {

namespace {

// While the worker is inside the producer wait but not yet waiting, asking
// it to end finds nothing to cancel; the call asks again after this.
constexpr auto askWorkerAgainAfter = std::chrono::microseconds(200);

}  // namespace

void FrameHandOff::open() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++run_;
    open_ = true;
    callFailure_.reset();
}

void FrameHandOff::close() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = false;
    }
    changed_.notify_all();
}

uint64_t FrameHandOff::openRun() {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_ ? run_ : 0;
}

std::optional<HeldFrame> FrameHandOff::publish(const HeldFrame& frame) {
    std::optional<HeldFrame> displaced;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        displaced = std::exchange(slot_, frame);
    }
    changed_.notify_all();
    return displaced;
}

std::optional<HeldFrame> FrameHandOff::take() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(slot_, std::nullopt);
}

bool FrameHandOff::holdsFrame() {
    std::lock_guard<std::mutex> guard(mutex_);
    return slot_.has_value();
}

FrameHandOff::WorkerTurn FrameHandOff::workerTurn(std::optional<WaitFailure>& failure) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return !open_ || callFailure_ || (waiter_ == Waiter::None && callsWanting_ == 0); });
    if (!open_) return WorkerTurn::Stop;
    if (callFailure_) {
        failure = std::exchange(callFailure_, std::nullopt);
        return WorkerTurn::Report;
    }
    waiter_ = Waiter::Worker;
    return WorkerTurn::Wait;
}

std::optional<HeldFrame> FrameHandOff::workerLeavesWait(const std::optional<HeldFrame>& frame) {
    std::optional<HeldFrame> displaced;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiter_ = Waiter::None;
        if (frame) displaced = std::exchange(slot_, frame);
    }
    changed_.notify_all();
    return displaced;
}

bool FrameHandOff::callWantsWait() {
    std::lock_guard<std::mutex> guard(mutex_);
    return callsWanting_ > 0;
}

void FrameHandOff::callArrives() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++callsWanting_;
}

void FrameHandOff::callDropsWait() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        --callsWanting_;
    }
    changed_.notify_all();
}

FrameHandOff::CallTurn FrameHandOff::callTurn(uint64_t run, const Deadline& deadline, bool wantsWait,
                                              bool workerAsked, std::optional<HeldFrame>& frame) {
    std::unique_lock<std::mutex> guard(mutex_);
    for (;;) {
        if (slot_) {
            frame = std::exchange(slot_, std::nullopt);
            return CallTurn::Frame;
        }
        if (!open_ || run_ != run) return CallTurn::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (deadline && now >= *deadline) return CallTurn::TimedOut;
        const bool workerWaits = wantsWait && waiter_ == Waiter::Worker;
        if (wantsWait && waiter_ == Waiter::None) {
            waiter_ = Waiter::Call;
            return CallTurn::Wait;
        }
        if (workerWaits && !workerAsked) return CallTurn::EndWorkerWait;
        // Woken by a frame, the end of the run, or the producer wait coming
        // free; while the worker still holds it, it is asked again shortly.
        auto until = deadline;
        if (workerWaits && (!until || *until > now + askWorkerAgainAfter)) until = now + askWorkerAgainAfter;
        if (until) {
            if (changed_.wait_until(guard, *until) == std::cv_status::timeout) workerAsked = false;
        } else {
            changed_.wait(guard);
        }
    }
}

void FrameHandOff::callLeavesWait(std::optional<WaitFailure> failure) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        waiter_ = Waiter::None;
        // One failure waits for the worker at a time; it reports that one.
        if (failure && !callFailure_) callFailure_ = std::move(failure);
    }
    changed_.notify_all();
}

bool FrameHandOff::callInWait() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiter_ == Waiter::Call;
}

}  // namespace Vantix
