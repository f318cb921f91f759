// The whole road of a frame through the grabber, and waiting for frames on
// another thread while the caller cancels, stops or tears down.
#include <gtest/gtest.h>

#include <future>

#include "sim/SimFrame.h"
#include "tests/grabber/GrabberFixture.h"

using namespace Corvane;
using TestSupport::waitUntil;

namespace {

// Runs frames from the simulated camera to the caller, and lets pops wait on a second thread while
// the main thread cancels, restarts, flushes or closes the grabber. A waiting pop is started with
// popAsync, and the test goes on only when the producer counts a waiter, so the two threads meet
// in a known state. Triggered acquisition keeps such a pop waiting, because no frame arrives until
// one is asked for.
class FramePath : public TestSupport::GrabberFixture {
protected:
    // What one pop on another thread ended with.
    struct Outcome {
        bool gotData = false;
        NewBufferData data{};
        // Stays 0 when the pop failed with something other than a gentl_error; then only the text
        // tells what happened.
        GC_ERROR code = 0;
        std::string error;
    };

    // The launch policy forces a real thread; a deferred call would not run before get(). The
    // future waits for its thread when destroyed, so an endless pop has to be ended by a frame, a
    // cancel or a teardown.
    std::future<Outcome> popAsync(uint64_t timeout) {
        return std::async(std::launch::async, [this, timeout] {
            Outcome outcome;
            try {
                outcome.data = grabber().pop(timeout);
                // Reached only when pop did not throw.
                outcome.gotData = true;
            } catch (const gentl_error& e) {
                outcome.code = e.code;
                outcome.error = e.what();
            } catch (const std::exception& e) {
                outcome.error = e.what();
            }
            return outcome;
        });
    }

    // The trigger mode is set before the start, so no untriggered frame can slip in and end the
    // pop early.
    void startTriggered() {
        grabber().setFeatureString<ModuleKind::RemoteDevice>("TriggerMode", "On");
        grabber().start(GENTL_INFINITE, true);
    }
};

TEST_F(FramePath, FrameTravelsFromCameraToCallerAndEverythingIsGivenBack) {
    build();
    grabber().allocateBuffers(4, 0);
    const auto size = static_cast<size_t>(impl().payloadSize());
    grabber().start(GENTL_INFINITE, true);

    // Frame numbers must be above 0, or the first comparison fails.
    uint64_t previous = 0;
    // Eight frames out of four buffers: the later ones can arrive only because each buffer is
    // queued again.
    for (int i = 0; i < 8; ++i) {
        const AcquiredBuffer buffer(grabber().pop(GENTL_INFINITE));
        EXPECT_EQ(buffer.dsh, impl().dsh);
        EXPECT_NE(std::find(impl().buffers.begin(), impl().buffers.end(), buffer.bh), impl().buffers.end());
        const void* base = buffer.info<void*>(grabber(), BUFFER_INFO_BASE);
        std::string why;
        const auto number = SimCti::verifyFrame(base, size, &why);
        ASSERT_TRUE(number.has_value()) << why;
        // Numbers must grow but may skip, so a dropped frame is no failure.
        EXPECT_GT(*number, previous);  // frames come in order
        previous = *number;
        // Comes after the check of the content, as the producer may fill the buffer again once it
        // is queued.
        buffer.requeue(grabber());
    }
    grabber().stop();
    EXPECT_FALSE(impl().dataStreamStarted);
    EXPECT_FALSE(impl().remoteDeviceStarted);
    destroy();
    EXPECT_EQ(sim().counts().openHandles, 0);
}

TEST_F(FramePath, CancelPopEndsAWaitingPopWithAbort) {
    build();
    grabber().allocateBuffers(4, 0);
    startTriggered();
    auto pop = popAsync(GENTL_INFINITE);
    // Without this the cancel could run before the pop has begun to wait.
    ASSERT_TRUE(waitUntil([&] { return sim().counts().waiters == 1; }));
    grabber().cancelPop();
    // Checked before get(): when cancelPop returns, the sequencer must already have no event in
    // use.
    EXPECT_EQ(impl().sequencer.busyMask(), 0u);
    EXPECT_EQ(pop.get().code, GC_ERR_ABORT);
    grabber().stop();
}

TEST_F(FramePath, StartAndStopRunWhileAPopWaits) {
    build();
    grabber().allocateBuffers(4, 0);
    startTriggered();
    auto pop = popAsync(GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return sim().counts().waiters == 1; }));
    // Neither takes a lock that the waiting pop holds.
    grabber().stop();
    grabber().start(GENTL_INFINITE, true);
    // The only frame of this test. It reaches a pop that began before the stop, so the wait
    // outlives the restart.
    grabber().executeFeature<ModuleKind::RemoteDevice>("TriggerSoftware");
    const Outcome outcome = pop.get();
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    grabber().stop();
}

TEST_F(FramePath, TeardownWakesAWaitingPop) {
    build();
    grabber().allocateBuffers(4, 0);
    startTriggered();
    auto pop = popAsync(GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return sim().counts().waiters == 1; }));
    // Called while the other thread is still inside pop. The wait must end before the handles are
    // closed, and it ends with an abort, as after a cancel.
    grabber().closeAll();
    EXPECT_EQ(impl().sequencer.busyMask(), 0u);
    EXPECT_EQ(pop.get().code, GC_ERR_ABORT);
    EXPECT_EQ(sim().counts().openHandles, 0);
}

TEST_F(FramePath, BufferFlushesWhilePopsRunKeepTheLockOrder) {
    // A worker pops and requeues while the caller discards and refills the
    // queues: each discard takes the grabber's lock, then the sequencer's.
    build();
    grabber().allocateBuffers(4, 0);
    grabber().start(GENTL_INFINITE, true);
    std::atomic<bool> running{true};
    std::atomic<int> frames{0};
    auto worker = std::async(std::launch::async, [&] {
        while (running.load()) {
            try {
                // The short timeout brings the worker back to the running flag even when no frame
                // comes.
                const AcquiredBuffer buffer(grabber().pop(100));
                try {
                    buffer.requeue(grabber());
                } catch (const gentl_error&) {
                    // A refill may have queued it already.
                }
                ++frames;
            } catch (const gentl_error& e) {
                // Flushes and the final cancels may end a pop in these two ways. Another code
                // leaves the loop and is thrown again by worker.get().
                if (e.code != GC_ERR_ABORT && e.code != GC_ERR_TIMEOUT) throw;
            }
        }
    });
    // Three frames show that the worker is under way before the flushes begin.
    ASSERT_TRUE(waitUntil([&] { return frames.load() >= 3; }));
    for (int i = 0; i < 20; ++i) {
        impl().flushQueue(ACQ_QUEUE_OUTPUT_DISCARD);
        // Gives the discarded buffers back to the input queue; otherwise the stream would run out
        // of them.
        impl().flushQueue(ACQ_QUEUE_ALL_TO_INPUT);
    }
    // Counted from the present value, so the three frames must come after the flushes. Threads
    // blocking each other would let the wait run out.
    const int target = frames.load() + 3;
    EXPECT_TRUE(waitUntil([&] { return frames.load() >= target; }));
    running = false;
    while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) grabber().cancelPop();
    worker.get();
    grabber().stop();
}

}  // namespace
