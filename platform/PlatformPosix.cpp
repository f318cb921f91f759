// POSIX implementation of the platform layer.
#include "platform/Platform.h"
#ifdef VANTIX_THREAD_START_FAILURES
#include "platform/testing/ThreadStartFailures.h"
#endif

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace Platform {

void* loadLibrary(const std::string& path, std::string& reason) {
    // RTLD_NOW makes an unresolved symbol fail the load here rather than at a later call;
    // RTLD_LOCAL keeps this library's symbols from resolving those of libraries loaded afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror clears the message it returns, so it is called once and the result kept for the
        // null test.
        const char* text = dlerror();
        reason = text != nullptr ? text : "";
    }
    return module;
}

void* findSymbol(void* module, const char* name) { return dlsym(module, name); }

void freeLibrary(void* module) {
    if (module != nullptr) dlclose(module);
}

static_assert(sizeof(std::recursive_mutex) <= 64);

// The mutex is built inside storage_, so the destructor has to end its life by hand.
RecursiveLock::RecursiveLock() { new (storage_) std::recursive_mutex(); }
RecursiveLock::~RecursiveLock() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->~recursive_mutex(); }
void RecursiveLock::lock() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->lock(); }
void RecursiveLock::unlock() { std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->unlock(); }
bool RecursiveLock::try_lock() {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(storage_))->try_lock();
}

Thread::~Thread() {
    // A thread that was never joined would terminate the process; join it.
    if (handle_ != nullptr) join();
}

bool Thread::start(Entry entry, void* argument) {
    // A second start before join would overwrite handle_ and lose the thread it refers to.
    if (handle_ != nullptr) return false;
#ifdef VANTIX_THREAD_START_FAILURES
    if (Internal::takeThreadStartFailure()) return false;
#endif
    try {
        // If the std::thread constructor throws, handle_ is still null, so joinable() stays false
        // and start can be tried again. The value entry returns is dropped.
        handle_ = new std::thread([entry, argument] { entry(argument); });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Thread::join() {
    auto* thread = static_cast<std::thread*>(handle_);
    if (thread == nullptr) return;
    // Deleting a std::thread that is still joinable would terminate the process, so the join comes
    // first.
    if (thread->joinable()) thread->join();
    delete thread;
    handle_ = nullptr;
}

void sleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

void showErrorMessage(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

}  // namespace Platform
