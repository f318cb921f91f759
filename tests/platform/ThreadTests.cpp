// Threads: start and join, the refused start, and the join on destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Platform.h"
#include "platform/testing/ThreadStartFailures.h"

namespace {

// The fields are plain, not atomic, so a test reads them after join, or when the entry was not
// started.
struct Record {
    std::thread::id ranOn;
    int runs = 0;

    static uint32_t run(void* argument) {
        auto* record = static_cast<Record*>(argument);
        record->ranOn = std::this_thread::get_id();
        record->runs += 1;
        return 1;
    }
};

TEST(Thread, RunsTheEntryOnAnotherThreadAndJoinWaitsForIt) {
    Record record;
    Platform::Thread thread;
    EXPECT_FALSE(thread.joinable());
    ASSERT_TRUE(thread.start(&Record::run, &record));
    EXPECT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(record.runs, 1);
    EXPECT_NE(record.ranOn, std::this_thread::get_id());
}

TEST(Thread, JoinWithoutStartDoesNothing) {
    Platform::Thread thread;
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

// Holds its thread until released, so that the test knows it still runs.
struct Gate {
    // Atomic because the test sets it while the gate's thread polls it.
    std::atomic<bool> open{false};
    std::atomic<bool> passed{false};

    static uint32_t run(void* argument) {
        auto* gate = static_cast<Gate*>(argument);
        while (!gate->open.load()) Platform::sleepMilliseconds(1);
        gate->passed.store(true);
        return 1;
    }
};

TEST(Thread, RefusesASecondStartWhileRunning) {
    Gate gate;
    Record record;
    Platform::Thread thread;
    ASSERT_TRUE(thread.start(&Gate::run, &gate));
    // The gate is still closed, so the first thread is surely running at this point. Opening it
    // earlier would let that thread finish and make the refusal a matter of timing.
    EXPECT_FALSE(thread.start(&Record::run, &record));
    gate.open.store(true);
    thread.join();
    EXPECT_EQ(record.runs, 0);
}

TEST(Thread, DestructionJoinsAThreadLeftRunning) {
    Gate gate;
    {
        Platform::Thread thread;
        ASSERT_TRUE(thread.start(&Gate::run, &gate));
        // Must come before the scope ends: the destructor joins, and with a closed gate it would
        // wait forever.
        gate.open.store(true);
    }
    // The entry sets this flag as its last step, so a true value shows that the destructor waited.
    // The gate is declared outside the scope because the thread uses it until then.
    EXPECT_TRUE(gate.passed.load());
}

TEST(Thread, StartsFailAsManyTimesAsAskedForTesting) {
    Record record;
    // The count spans Thread objects: two fresh ones are refused, then the third start goes
    // through. One record is passed to all three, so runs must end at 1.
    Platform::failThreadStartsForTesting(2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Platform::Thread refused;
        EXPECT_FALSE(refused.start(&Record::run, &record)) << "attempt " << attempt;
        EXPECT_FALSE(refused.joinable());
    }
    Platform::Thread thread;
    ASSERT_TRUE(thread.start(&Record::run, &record));
    thread.join();
    EXPECT_EQ(record.runs, 1);
}

}  // namespace
