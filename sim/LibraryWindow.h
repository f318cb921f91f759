// The time between the producer's GCInitLib and the GCCloseLib that closes
// it, and the calls made outside it: a consumer may call only GCInitLib,
// GCGetInfo and GCGetLastError then, and anything else (a trace, a close of a
// handle) is counted, for the tests to read after the consumer has unloaded
// the producer ("counts" answers outside_calls=N; "reset" clears it).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace SimCti {

class LibraryWindow {
public:
    void open() { open_.store(true); }
    void close() { open_.store(false); }
    // One call of entry begins.
    void note(const char* entry) {
        if (open_.load() || allowedOutside(entry)) return;
        outside_.fetch_add(1);
    }
    uint64_t outsideCalls() const { return outside_.load(); }
    void reset() { outside_.store(0); }

private:
    static bool allowedOutside(const char* entry) {
        return std::strcmp(entry, "GCInitLib") == 0 || std::strcmp(entry, "GCGetInfo") == 0 ||
               std::strcmp(entry, "GCGetLastError") == 0;
    }

    std::atomic<bool> open_{false};
    std::atomic<uint64_t> outside_{0};
};

inline LibraryWindow& libraryWindow() {
    static LibraryWindow window;
    return window;
}

}  // namespace SimCti
