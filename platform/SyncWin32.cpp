// The library's locks and condition variables on Windows: slim reader/writer
// locks and condition variables of the system. Each object is one pointer
// that the system's functions own; zero is its initial state, so the objects
// need no set-up and no clean-up.
#include "platform/Sync.h"

#include "platform/WindowsHeaders.h"

namespace Platform {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && alignof(SRWLOCK) <= alignof(void*));
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*) && alignof(CONDITION_VARIABLE) <= alignof(void*));

namespace {
// Only the system reads these words, through the pointer it is given.
PSRWLOCK systemLock(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }
PCONDITION_VARIABLE systemCondition(void*& state) { return reinterpret_cast<PCONDITION_VARIABLE>(&state); }
}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(systemLock(state_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(systemLock(state_)); }
bool Mutex::try_lock() { return TryAcquireSRWLockExclusive(systemLock(state_)) != FALSE; }

void SharedMutex::lock() { AcquireSRWLockExclusive(systemLock(state_)); }
void SharedMutex::unlock() { ReleaseSRWLockExclusive(systemLock(state_)); }
bool SharedMutex::try_lock() { return TryAcquireSRWLockExclusive(systemLock(state_)) != FALSE; }
void SharedMutex::lock_shared() { AcquireSRWLockShared(systemLock(state_)); }
void SharedMutex::unlock_shared() { ReleaseSRWLockShared(systemLock(state_)); }
bool SharedMutex::try_lock_shared() { return TryAcquireSRWLockShared(systemLock(state_)) != FALSE; }

void ConditionVariable::notify_one() noexcept { WakeConditionVariable(systemCondition(state_)); }
void ConditionVariable::notify_all() noexcept { WakeAllConditionVariable(systemCondition(state_)); }

void ConditionVariable::waitMilliseconds(std::unique_lock<Mutex>& lock, uint64_t milliseconds) {
    // The longest bounded wait the system takes is just under 50 days; a
    // longer one is made of several (the callers wait in loops).
    const DWORD bound = milliseconds == infinite ? INFINITE
                        : milliseconds >= INFINITE ? INFINITE - 1
                                                   : static_cast<DWORD>(milliseconds);
    SleepConditionVariableSRW(systemCondition(state_), systemLock(lock.mutex()->state_), bound, 0);
}

uint64_t ConditionVariable::elapsedMilliseconds() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

}  // namespace Platform
