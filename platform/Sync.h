// The locks and condition variables of the library's own code. Everything
// above platform/ names these instead of the standard types, so that each
// operating system can give them its own implementation: a host that loads
// and unloads the library again and again must get back whatever they took.
// They meet the standard requirements (Lockable, SharedLockable, and a
// condition variable for std::unique_lock<Mutex>), so std::lock_guard,
// std::unique_lock and std::shared_lock work with them.
#pragma once

#ifdef _WIN32

// On Windows they are the system's slim reader/writer locks and condition
// variables, which hold no handle and no thread-local-storage slot, and need
// no threads run-time in the DLL (the standard ones of MinGW's posix-threads
// compiler bring one that takes a slot per loaded copy and never frees it).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace Platform {

// An exclusive lock, not re-entrant.
class Mutex {
public:
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    friend class ConditionVariable;
    // The system's lock: one pointer, all zero when free.
    void* state_ = nullptr;
};

// A lock held by one writer or by any number of readers.
class SharedMutex {
public:
    constexpr SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock();
    void unlock();
    bool try_lock();
    void lock_shared();
    void unlock_shared();
    bool try_lock_shared();

private:
    void* state_ = nullptr;
};

// What a wait without a predicate ended with (the threads run-time's
// std::cv_status is not there without one).
enum class WaitResult { noTimeout, timeout };

// Waits on a Mutex held through std::unique_lock, as std::condition_variable
// does: wakes may be spurious, so the forms with a predicate are the ones to use.
class ConditionVariable {
public:
    constexpr ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept;
    void notify_all() noexcept;

    void wait(std::unique_lock<Mutex>& lock) { waitMilliseconds(lock, infinite); }

    template <typename Predicate>
    void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }

    // The deadline is read on its own clock, whatever that clock is.
    template <typename Clock, typename Duration>
    WaitResult wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
        const auto left = deadline - Clock::now();
        if (left > decltype(left)::zero()) waitMilliseconds(lock, millisecondsUpTo(left));
        return Clock::now() < deadline ? WaitResult::noTimeout : WaitResult::timeout;
    }

    template <typename Clock, typename Duration, typename Predicate>
    bool wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                    Predicate ready) {
        while (!ready()) {
            if (wait_until(lock, deadline) == WaitResult::timeout) return ready();
        }
        return true;
    }

    // Measured on the system's performance counter, which a change of the
    // wall clock does not move.
    template <typename Rep, typename Period>
    WaitResult wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& length) {
        const uint64_t total = millisecondsUpTo(length);
        const uint64_t start = elapsedMilliseconds();
        if (total > 0) waitMilliseconds(lock, total);
        return elapsedMilliseconds() - start < total ? WaitResult::noTimeout : WaitResult::timeout;
    }

    template <typename Rep, typename Period, typename Predicate>
    bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& length, Predicate ready) {
        const uint64_t total = millisecondsUpTo(length);
        const uint64_t start = elapsedMilliseconds();
        while (!ready()) {
            const uint64_t spent = elapsedMilliseconds() - start;
            if (spent >= total) return ready();
            waitMilliseconds(lock, total - spent);
        }
        return true;
    }

private:
    static constexpr uint64_t infinite = UINT64_MAX;

    // A wait rounded up to whole milliseconds, so that it never ends before
    // the time asked for; a length of zero or less is no wait.
    template <typename Rep, typename Period>
    static uint64_t millisecondsUpTo(const std::chrono::duration<Rep, Period>& length) {
        using Milliseconds = std::chrono::duration<double, std::milli>;
        const double milliseconds = std::chrono::duration_cast<Milliseconds>(length).count();
        if (!(milliseconds > 0)) return 0;
        if (milliseconds >= static_cast<double>(infinite - 1)) return infinite - 1;
        const auto whole = static_cast<uint64_t>(milliseconds);
        return static_cast<double>(whole) < milliseconds ? whole + 1 : whole;
    }

    // Milliseconds on a clock that only goes forward, from an arbitrary start.
    static uint64_t elapsedMilliseconds();
    // One wait of the system's, at most this long (infinite: no bound); it
    // may end early.
    void waitMilliseconds(std::unique_lock<Mutex>& lock, uint64_t milliseconds);

    void* state_ = nullptr;
};

}  // namespace Platform

#else

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace Platform {

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;
using SharedMutex = std::shared_mutex;

}  // namespace Platform

#endif
