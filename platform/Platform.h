// What the system needs of the operating system, behind one small interface:
// dynamic loading, a re-entrant lock, a joinable thread, a short sleep, the
// environment and an error message shown to the user. One implementation per
// operating system lives beside this header; nothing outside platform/ needs
// to know which one is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// Loads the library at path. Returns its module handle, or null with a
// human-readable reason in `reason` (may be empty when the system gives none).
void* loadLibrary(const std::string& path, std::string& reason);
// The address of an exported symbol, or null.
void* findSymbol(void* module, const char* name);
// Unloads a module returned by loadLibrary; failures are ignored.
void freeLibrary(void* module);

// A re-entrant lock (a critical section on Windows). Meets the standard
// Lockable requirements, so std::lock_guard / std::unique_lock work with it.
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();

private:
    // Storage for the system's lock object, sized for the largest platform.
    alignas(16) unsigned char storage_[64];
};

// A thread running one function; it must be joined before it is destroyed.
class Thread {
public:
    using Entry = uint32_t (*)(void* argument);

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(argument) on a new thread at once. Returns false when the
    // system refuses to create the thread.
    bool start(Entry entry, void* argument);
    // Waits without a time limit for the thread to end, then releases it.
    void join();
    // True from a successful start until join.
    bool joinable() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

void sleepMilliseconds(uint32_t milliseconds);

// The value of an environment variable; nullopt when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// Shows an error to the user: a message box on Windows, one line on standard
// error elsewhere.
void showErrorMessage(const std::string& message);

}  // namespace Platform
