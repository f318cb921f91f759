/*
 * Keeps a process-wide count of thread starts that must fail, set by a test and used up one at a
 * time.
 */
#include "platform/testing/ThreadStartFailures.h"

#include <atomic>

namespace Platform {

namespace {
std::atomic<int> threadStartFailures{0};
}

void failThreadStartsForTesting(int count) { threadStartFailures.store(count); }

namespace Internal {

bool takeThreadStartFailure() {
    int pending = threadStartFailures.load();
    while (pending > 0) {
        // A failed exchange reloads pending, so reaching zero ends the loop.
        if (threadStartFailures.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

}  // namespace Internal

}  // namespace Platform
