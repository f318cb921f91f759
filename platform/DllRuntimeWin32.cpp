// What the C++ run-time linked into vantixcam.dll would keep after
// FreeLibrary, given back at unload, so that a host that loads and frees the
// DLL again and again gets back everything each load took:
// - Each thread's exception state (the exceptions it has caught and not yet
//   finished with, and how many are in flight). The run-time's own copy
//   keeps it in GCC's emulated thread-local storage, which takes a
//   thread-local-storage slot and a semaphore at its first use in each
//   loaded copy and never gives them back (the process would run out of
//   slots after about a thousand loads). The two functions defined here
//   replace the run-time's; the layout is the one the C++ ABI fixes for this
//   target.
// - The emergency arena from which exceptions are thrown when memory runs
//   out (about 70 KiB, allocated at load, freed only on request).
// The clocks of <chrono> are defined here as well. The run-time of the
// win32-threads compiler, which the DLL is built with so that no threads
// run-time is in it, reads both from the wall clock: its steady clock would
// jump with every change of the system time and tick in the wall clock's
// steps. Here the steady clock is the system's performance counter.
#include "platform/WindowsHeaders.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace __gnu_cxx {
// The run-time's own call for freeing its emergency arena.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};

// One thread's state, in a list of all of them, so that the states of the
// threads still running at unload are freed too.
struct ThreadState {
    ExceptionGlobals globals;
    ThreadState* previous;
    ThreadState* next;
};

SRWLOCK statesLock = SRWLOCK_INIT;
ThreadState* states = nullptr;
// The slot, taken at the first use; TLS_OUT_OF_INDEXES while there is none.
// Written under statesLock, read without it once set.
std::atomic<DWORD> slot{TLS_OUT_OF_INDEXES};

DWORD takeSlot() {
    DWORD current = slot.load(std::memory_order_acquire);
    if (current != TLS_OUT_OF_INDEXES) return current;
    AcquireSRWLockExclusive(&statesLock);
    current = slot.load(std::memory_order_relaxed);
    if (current == TLS_OUT_OF_INDEXES) {
        current = TlsAlloc();
        slot.store(current, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&statesLock);
    return current;
}

void unlink(ThreadState* state) {
    if (state->previous != nullptr) state->previous->next = state->next;
    if (state->next != nullptr) state->next->previous = state->previous;
    if (states == state) states = state->next;
}

// A thread that leaves while the DLL is loaded takes its state with it.
void releaseThreadState() {
    const DWORD current = slot.load(std::memory_order_acquire);
    if (current == TLS_OUT_OF_INDEXES) return;
    auto* state = static_cast<ThreadState*>(TlsGetValue(current));
    if (state == nullptr) return;
    TlsSetValue(current, nullptr);
    AcquireSRWLockExclusive(&statesLock);
    unlink(state);
    ReleaseSRWLockExclusive(&statesLock);
    HeapFree(GetProcessHeap(), 0, state);
}

// At unload nothing of the DLL runs any more on any thread.
void releaseEverything() {
    __gnu_cxx::__freeres();
    AcquireSRWLockExclusive(&statesLock);
    while (states != nullptr) {
        ThreadState* state = states;
        unlink(state);
        HeapFree(GetProcessHeap(), 0, state);
    }
    const DWORD current = slot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
    if (current != TLS_OUT_OF_INDEXES) TlsFree(current);
    ReleaseSRWLockExclusive(&statesLock);
}

void NTAPI onModuleEvent(PVOID, DWORD reason, PVOID processEnds) {
    if (reason == DLL_THREAD_DETACH) releaseThreadState();
    // At the end of the process the system takes everything back itself, and
    // the other threads are gone already, one of them perhaps holding the lock.
    if (reason == DLL_PROCESS_DETACH && processEnds == nullptr) releaseEverything();
}

}  // namespace

// The loader calls the module's thread-local-storage callbacks at each
// thread's end and at unload; the C run-time's start-up collects them from
// this section.
extern "C" {
__attribute__((section(".CRT$XLV"), used)) PIMAGE_TLS_CALLBACK vantixExceptionStateCallback = onModuleEvent;

ExceptionGlobals* __cxa_get_globals() noexcept {
    // A throw comes here before its handler reads the system's last error
    // (the error a failed call left, say); TlsGetValue would reset it.
    const DWORD lastError = GetLastError();
    const DWORD current = takeSlot();
    // Without a slot or memory there is no way to go on with an exception.
    if (current == TLS_OUT_OF_INDEXES) __builtin_trap();
    auto* state = static_cast<ThreadState*>(TlsGetValue(current));
    if (state == nullptr) {
        state = static_cast<ThreadState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadState)));
        if (state == nullptr) __builtin_trap();
        AcquireSRWLockExclusive(&statesLock);
        state->next = states;
        if (states != nullptr) states->previous = state;
        states = state;
        ReleaseSRWLockExclusive(&statesLock);
        TlsSetValue(current, state);
    }
    SetLastError(lastError);
    return &state->globals;
}

// The run-time calls this one where the state must exist already; it is the
// same function.
ExceptionGlobals* __cxa_get_globals_fast() noexcept { return __cxa_get_globals(); }
}

std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
    constexpr uint64_t nanosecondsPerSecond = 1000000000;
    const uint64_t nanoseconds = ticks / perSecond * nanosecondsPerSecond + ticks % perSecond * nanosecondsPerSecond / perSecond;
    return time_point(duration(static_cast<duration::rep>(nanoseconds)));
}

std::chrono::system_clock::time_point std::chrono::system_clock::now() noexcept {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // Hundreds of nanoseconds since 1601; the clock counts from 1970.
    const uint64_t since1601 = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t from1601To1970 = 116444736000000000;
    const auto since1970 = static_cast<int64_t>(since1601 - from1601To1970);
    return time_point(std::chrono::duration_cast<duration>(std::chrono::duration<int64_t, std::ratio<1, 10000000>>(since1970)));
}
