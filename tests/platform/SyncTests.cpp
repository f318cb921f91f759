// The library's locks and condition variables as the library's code uses
// them: through std::lock_guard, std::unique_lock and std::shared_lock, with
// the predicate forms of the waits, across threads of the platform layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "platform/Platform.h"
#include "platform/Sync.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs body(argument) on a platform thread and joins it at once.
template <typename Body>
void onAnotherThread(Body& body) {
    Platform::Thread thread;
    ASSERT_TRUE(thread.start([](void* argument) -> uint32_t {
        (*static_cast<Body*>(argument))();
        return 0;
    }, &body));
    thread.join();
}

TEST(Mutex, ExcludesAnotherThreadWhileHeld) {
    Platform::Mutex mutex;
    bool taken = true;
    auto tryTake = [&] {
        taken = mutex.try_lock();
        if (taken) mutex.unlock();
    };
    {
        std::lock_guard<Platform::Mutex> guard(mutex);
        onAnotherThread(tryTake);
        EXPECT_FALSE(taken);
    }
    onAnotherThread(tryTake);
    EXPECT_TRUE(taken);
}

// Readers share the lock with each other, never with a writer.
TEST(SharedMutex, SharesAmongReadersAndExcludesWriters) {
    Platform::SharedMutex mutex;
    bool readerIn = false;
    bool writerIn = true;
    auto probe = [&] {
        readerIn = mutex.try_lock_shared();
        if (readerIn) mutex.unlock_shared();
        writerIn = mutex.try_lock();
        if (writerIn) mutex.unlock();
    };
    {
        std::shared_lock<Platform::SharedMutex> reading(mutex);
        onAnotherThread(probe);
        EXPECT_TRUE(readerIn);
        EXPECT_FALSE(writerIn);
    }
    {
        std::unique_lock<Platform::SharedMutex> writing(mutex);
        onAnotherThread(probe);
        EXPECT_FALSE(readerIn);
        EXPECT_FALSE(writerIn);
    }
    onAnotherThread(probe);
    EXPECT_TRUE(readerIn);
    EXPECT_TRUE(writerIn);
}

// A waiter and a thread that hands it values one at a time, each wait woken
// by the other's notify: a lost wake-up would hang (the waits are bounded,
// so it fails instead), a wait that did not release the mutex would deadlock.
struct PingPong {
    Platform::Mutex mutex;
    Platform::ConditionVariable changed;
    int value = 0;  // odd: the other thread's turn
    static constexpr int rounds = 2000;
    std::atomic<bool> otherTimedOut{false};

    static uint32_t other(void* argument) {
        auto* game = static_cast<PingPong*>(argument);
        for (int round = 0; round < rounds; ++round) {
            std::unique_lock<Platform::Mutex> lock(game->mutex);
            if (!game->changed.wait_for(lock, 30s, [game] { return game->value % 2 == 1; })) {
                game->otherTimedOut = true;
                return 1;
            }
            ++game->value;
            game->changed.notify_one();
        }
        return 0;
    }
};

TEST(ConditionVariable, WakesTheWaiterOnEveryNotify) {
    PingPong game;
    Platform::Thread thread;
    ASSERT_TRUE(thread.start(&PingPong::other, &game));
    for (int round = 0; round < PingPong::rounds; ++round) {
        std::unique_lock<Platform::Mutex> lock(game.mutex);
        ++game.value;
        game.changed.notify_all();
        ASSERT_TRUE(game.changed.wait_until(lock, Clock::now() + 30s, [&] { return game.value % 2 == 0; }))
            << "round " << round;
    }
    thread.join();
    EXPECT_FALSE(game.otherTimedOut);
    EXPECT_EQ(game.value, 2 * PingPong::rounds);
}

// The bounded waits end when their time is up, not before, and say whether
// the condition came true.
TEST(ConditionVariable, BoundedWaitsEndWithTheirConditionOnceTheTimeIsUp) {
    Platform::Mutex mutex;
    Platform::ConditionVariable never;
    std::unique_lock<Platform::Mutex> lock(mutex);

    auto start = Clock::now();
    EXPECT_FALSE(never.wait_for(lock, 30ms, [] { return false; }));
    EXPECT_GE(Clock::now() - start, 30ms);

    start = Clock::now();
    EXPECT_FALSE(never.wait_until(lock, start + 30ms, [] { return false; }));
    EXPECT_GE(Clock::now() - start, 30ms);

    // Already true, or a deadline in the past: no wait, and the condition's value.
    EXPECT_TRUE(never.wait_for(lock, 24h, [] { return true; }));
    EXPECT_TRUE(never.wait_until(lock, Clock::now() - 1s, [] { return true; }));
    EXPECT_FALSE(never.wait_until(lock, Clock::now() - 1s, [] { return false; }));
    EXPECT_FALSE(never.wait_for(lock, -5ms, [] { return false; }));
    EXPECT_TRUE(lock.owns_lock());
}

// A deadline on the wall clock is read on the wall clock.
TEST(ConditionVariable, WaitsUntilADeadlineOfAnyClock) {
    Platform::Mutex mutex;
    Platform::ConditionVariable never;
    std::unique_lock<Platform::Mutex> lock(mutex);
    const auto deadline = std::chrono::system_clock::now() + 30ms;
    EXPECT_FALSE(never.wait_until(lock, deadline, [] { return false; }));
    EXPECT_GE(std::chrono::system_clock::now(), deadline);
}

}  // namespace
