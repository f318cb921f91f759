// A one-shot timer one thread sleeps on. Moving or cancelling its expiry
// wakes nobody: the kernel keeps the time, so a thread that must act only if
// nothing happens before a point in time costs no wake-up while things keep
// happening.
#pragma once

#include <chrono>

namespace Platform {

class OneShotTimer {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::system_error when the system gives no timer.
    OneShotTimer();
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // Expires at when (at once when it has passed), replacing any earlier
    // setting and any expiry not yet waited for.
    void armAt(Clock::time_point when);
    // No expiry until the next armAt. An expiry that already happened may
    // still end the next wait once.
    void disarm();
    // Blocks until the timer has expired since the last wait.
    void wait();

private:
    void* handle_ = nullptr;
};

}  // namespace Platform
