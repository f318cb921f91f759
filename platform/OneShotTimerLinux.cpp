#include "platform/OneShotTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace Platform {

namespace {

// steady_clock is CLOCK_MONOTONIC here, so its time points are the timer's.
static_assert(std::chrono::steady_clock::is_steady);

int descriptor(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

void setTimer(int fd, const timespec& value) {
    itimerspec setting{};
    setting.it_value = value;
    // Fails only for a bad descriptor or value, neither of which can reach here.
    if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &setting, nullptr) != 0) std::abort();
}

}  // namespace

OneShotTimer::OneShotTimer() {
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
}

OneShotTimer::~OneShotTimer() { close(descriptor(handle_)); }

void OneShotTimer::armAt(Clock::time_point when) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec value{};
    // An all-zero value would disarm: a time already passed is 1 ns.
    if (since <= 0) {
        value.tv_nsec = 1;
    } else {
        value.tv_sec = static_cast<time_t>(since / 1000000000);
        value.tv_nsec = static_cast<long>(since % 1000000000);
    }
    setTimer(descriptor(handle_), value);
}

void OneShotTimer::disarm() { setTimer(descriptor(handle_), timespec{}); }

void OneShotTimer::wait() {
    const int fd = descriptor(handle_);
    for (;;) {
        uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations)) return;
        // Not expired yet (or re-armed between the poll and the read).
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, -1);
    }
}

}  // namespace Platform
