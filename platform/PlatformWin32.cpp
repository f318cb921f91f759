// Win32 implementation of the platform layer.
#include "platform/Platform.h"
#ifdef VANTIX_THREAD_START_FAILURES
#include "platform/testing/ThreadStartFailures.h"
#endif

#include "platform/WindowsHeaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Platform {

namespace {

// The system's text for an error code, without the line end it ends with.
std::string systemErrorText(DWORD code) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        --length;
    }
    std::string reason(text, length);
    if (!reason.empty()) reason += ' ';
    reason += "(error " + std::to_string(code) + ")";
    return reason;
}

}  // namespace

void* loadLibrary(const std::string& path, std::string& reason) {
    // The loader documents backslashes only; paths built with '/' are common.
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    // A file that cannot be loaded is reported to the caller, never in a
    // system dialog that would stop the host until someone closes it.
    DWORD previousMode = 0;
    const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != FALSE;
    HMODULE module = LoadLibraryA(native.c_str());
    const DWORD error = module == nullptr ? GetLastError() : ERROR_SUCCESS;
    if (quiet) SetThreadErrorMode(previousMode, nullptr);
    if (module == nullptr) reason = systemErrorText(error);
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* module, const char* name) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(module), name);
    void* address = nullptr;
    static_assert(sizeof symbol == sizeof address);
    std::memcpy(&address, &symbol, sizeof address);
    return address;
}

void freeLibrary(void* module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

// RecursiveLock holds nothing but its storage for the critical section.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(RecursiveLock));
static_assert(alignof(CRITICAL_SECTION) <= alignof(RecursiveLock));

namespace {
CRITICAL_SECTION* section(unsigned char* storage) {
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
}  // namespace

RecursiveLock::RecursiveLock() {
    auto* created = new (storage_) CRITICAL_SECTION;
    InitializeCriticalSection(created);
}
RecursiveLock::~RecursiveLock() { DeleteCriticalSection(section(storage_)); }
void RecursiveLock::lock() { EnterCriticalSection(section(storage_)); }
void RecursiveLock::unlock() { LeaveCriticalSection(section(storage_)); }
bool RecursiveLock::try_lock() { return TryEnterCriticalSection(section(storage_)) != FALSE; }

namespace {

struct ThreadStart {
    Thread::Entry entry;
    void* argument;
};

DWORD WINAPI threadMain(LPVOID parameter) {
    ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    return start.entry(start.argument);
}

}  // namespace

Thread::~Thread() {
    // A thread left running would outlive the object that it uses; join it.
    if (handle_ != nullptr) join();
}

bool Thread::start(Entry entry, void* argument) {
    if (handle_ != nullptr) return false;
#ifdef VANTIX_THREAD_START_FAILURES
    if (Internal::takeThreadStartFailure()) return false;
#endif
    auto* start = new (std::nothrow) ThreadStart{entry, argument};
    if (start == nullptr) return false;
    HANDLE thread = CreateThread(nullptr, 0, threadMain, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return false;
    }
    handle_ = thread;
    return true;
}

void Thread::join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

std::optional<std::string> environmentVariable(const char* name) {
    // The process environment, not the C run-time's copy of it, so that a
    // value set by the host through either is seen. An empty value is a value.
    std::vector<char> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) return std::string(value.data(), length);
        value.resize(length);  // the length asked for includes the terminating NUL
    }
}

void showErrorMessage(const std::string& message) {
    // Also one line on standard error, as elsewhere: a console host sees it,
    // and so does a test, where no one is there to read the box.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // No owner and no caption: the system's default title.
    MessageBoxA(nullptr, message.c_str(), nullptr, MB_OK);
}

}  // namespace Platform
