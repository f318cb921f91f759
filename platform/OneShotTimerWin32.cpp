#include "platform/OneShotTimer.h"

#include <cstdint>
#include <system_error>

#include "platform/WindowsHeaders.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace Platform {

OneShotTimer::OneShotTimer() {
    // High resolution where the system has it: the default timer rounds to
    // the scheduler's tick (about 15 ms), far beyond a grace of microseconds.
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWaitableTimerExW");
    }
    handle_ = timer;
}

OneShotTimer::~OneShotTimer() { CloseHandle(static_cast<HANDLE>(handle_)); }

void OneShotTimer::armAt(Clock::time_point when) {
    // Relative due times (negative, in 100 ns units) follow no wall clock.
    // Compared before subtracting: a time point far in the past (the
    // clock's minimum) would overflow the difference.
    const auto now = Clock::now();
    LARGE_INTEGER due;
    due.QuadPart = -1;
    if (when > now) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(when - now).count();
        due.QuadPart = -static_cast<LONGLONG>((left + 99) / 100);
    }
    // An auto-reset timer: setting it clears an expiry nobody waited for.
    SetWaitableTimer(static_cast<HANDLE>(handle_), &due, 0, nullptr, nullptr, FALSE);
}

void OneShotTimer::disarm() { CancelWaitableTimer(static_cast<HANDLE>(handle_)); }

void OneShotTimer::wait() { WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE); }

}  // namespace Platform
