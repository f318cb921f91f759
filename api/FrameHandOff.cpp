#include "api/FrameHandOff.h"

#include <chrono>
#include <utility>

namespace Vantix {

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

void FrameHandOff::open() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++run_;
    open_ = true;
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

FrameHandOff::Wait FrameHandOff::waitForFrame(uint64_t run, uint32_t timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    const auto decided = [&] { return slot_.has_value() || !open_ || run_ != run; };
    if (timeoutMilliseconds == 0) {
        changed_.wait(guard, decided);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), decided)) {
        return Wait::TimedOut;
    }
    return slot_.has_value() ? Wait::Frame : Wait::Stopped;
}

}  // namespace Vantix
