// The re-entrant lock: one thread may take it again, other threads wait.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/Platform.h"

namespace {

TEST(RecursiveLock, IsReenteredByTheThreadThatHoldsIt) {
    Platform::RecursiveLock lock;
    lock.lock();
    lock.lock();
    // try_lock by the holder succeeds and counts as a third hold, hence the three unlocks below.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    lock.unlock();
    lock.unlock();
}

struct TryLockProbe {
    Platform::RecursiveLock* lock;
    bool acquired = false;

    // Uses try_lock because lock would block here while the test holds the lock, and the test
    // would wait in join forever. A lock that was taken is given back on this same thread, its
    // owner.
    static uint32_t run(void* argument) {
        auto* probe = static_cast<TryLockProbe*>(argument);
        probe->acquired = probe->lock->try_lock();
        if (probe->acquired) probe->lock->unlock();
        return 0;
    }
};

// The probe lives on this stack and its flag is a plain bool, so the join must come before the
// read and the return.
bool anotherThreadCanTake(Platform::RecursiveLock& lock) {
    TryLockProbe probe{&lock};
    Platform::Thread thread;
    EXPECT_TRUE(thread.start(&TryLockProbe::run, &probe));
    thread.join();
    return probe.acquired;
}

TEST(RecursiveLock, ExcludesAnotherThreadUntilFullyReleased) {
    Platform::RecursiveLock lock;
    lock.lock();
    lock.lock();
    EXPECT_FALSE(anotherThreadCanTake(lock));
    // The holds go from two to one here, which still shuts the other thread out; the next unlock
    // brings them to zero.
    lock.unlock();
    EXPECT_FALSE(anotherThreadCanTake(lock)) << "released once, still held once";
    lock.unlock();
    EXPECT_TRUE(anotherThreadCanTake(lock));
}

// Two threads add to one plain counter, each addition under the lock taken
// twice; a lock that let both in at once would lose additions.
struct Adder {
    Platform::RecursiveLock* lock;
    long* counter;
    static constexpr int additions = 20000;

    static uint32_t run(void* argument) {
        auto* adder = static_cast<Adder*>(argument);
        for (int i = 0; i < additions; ++i) {
            std::lock_guard outer(*adder->lock);
            // The second guard is the re-entry: a lock that is not recursive would block its own
            // thread here.
            std::lock_guard inner(*adder->lock);
            *adder->counter += 1;
        }
        return 0;
    }
};

TEST(RecursiveLock, KeepsTwoThreadsApart) {
    Platform::RecursiveLock lock;
    long counter = 0;
    Adder adder{&lock, &counter};
    Platform::Thread first;
    Platform::Thread second;
    // Both threads share one Adder and so one lock and one counter. With 20000 additions from each
    // thread the counter must end at exactly 40000.
    ASSERT_TRUE(first.start(&Adder::run, &adder));
    ASSERT_TRUE(second.start(&Adder::run, &adder));
    first.join();
    second.join();
    EXPECT_EQ(counter, 2L * Adder::additions);
}

}  // namespace
