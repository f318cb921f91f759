// Acquisition and the frame hand-off through the exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/SimFrame.h"
#include "tests/TextLines.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

class Acquisition : public OnEveryProducerForm {};

// The calls of the Overview's Start, Run and Stop, in a triggered camera.
TEST_P(Acquisition, StartRunAndStopMakeExactlyTheseProducerCalls) {
    init(0);
    triggerOn();
    sim->resetCallLog();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    // Once the call has its frame, the worker waits again.
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    // The cancelled wait ends the worker silently.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(withoutWorkerCalls(sim->callLog()),
              (std::vector<std::string>{
                  // The buffers still fit the frame size.
                  "GenapiGetInteger DS1 \"PayloadSize\" = 0",
                  "GenapiExecuteCommand PORT1 \"AcquisitionStart\" = 0",
                  "DSStartAcquisition DS1 flags=0 count=18446744073709551615 = 0",
                  "GenapiExecuteCommand PORT1 \"TriggerSoftware\" = 0",
                  // The host gives its frame's buffer back after the copy.
                  "DSQueueBuffer DS1 BUF1 = 0",
                  "DSStopAcquisition DS1 flags=0 = 0",
                  "GenapiExecuteCommand PORT1 \"AcquisitionStop\" = 0",
                  "DSStopAcquisition DS1 flags=0 = 0",
              }));
    // The worker waited without a time limit until the stop.
    EXPECT_GE(countLines(sim->callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=18446744073709551615"),
              1u);
}

struct Mode {
    const char* name;
    int passiveMode;
    int useStartCycle;
    const char* triggerMode;
    const char* triggerSource;
    const char* command;  // the line each frame request sends, or null
};

class EachMode : public CasesOnEveryProducerForm<Mode> {};

TEST_P(EachMode, SendsExactlyItsCommandPerFrame) {
    const Mode& mode = testCase();
    init(mode.passiveMode, mode.useStartCycle);
    ASSERT_EQ(Corvane_SetConfigration("TriggerMode", mode.triggerMode), 0);
    ASSERT_EQ(Corvane_SetConfigration("TriggerSource", mode.triggerSource), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    sim->resetCallLog();
    constexpr int frames = 25;
    uint64_t previous = 0;
    for (int i = 0; i < frames; ++i) {
        const uint64_t number = takeVerifiedFrame();
        if (mode.command != nullptr) {
            EXPECT_EQ(number, previous + 1) << "one command, one frame";
        } else {
            EXPECT_GT(number, previous) << "each call takes a newer frame";
        }
        previous = number;
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
    const auto commands = sim->callLog("GenapiExecuteCommand");
    const size_t expected = mode.command != nullptr ? frames : 0;
    EXPECT_EQ(commands.size(), expected + 1) << "the frame commands and AcquisitionStop";
    if (mode.command != nullptr) {
        EXPECT_EQ(countLines(commands, mode.command), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EachMode,
    testing::Combine(testing::Values(Mode{"SoftwareTrigger", 0, 0, "On", "Software", "GenapiExecuteCommand PORT1 \"TriggerSoftware\" = 0"},
                    Mode{"CycleStart", 0, 1, "On", "CycleControl", "GenapiExecuteCommand DEV1 \"StartCycle\" = 0"},
                    Mode{"PassiveFreeRun", 1, 0, "Off", "Software", nullptr},
                    Mode{"PassiveCycleMode", 1, 1, "Off", "CycleControl", nullptr}),
                     everyProducerForm()),
    caseAndFormName<Mode>);

TEST_P(Acquisition, ThousandsOfTriggeredFramesArriveIntactAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    for (uint64_t expected = 1; expected <= 3000; ++expected) {
        ASSERT_EQ(takeVerifiedFrame(), expected);
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A fast free-running camera fills the buffers while the host copies: no copy
// may be torn (written while it is read) or stale (the same frame twice), and
// all four buffers keep cycling.
TEST_P(Acquisition, FreeRunningFramesAreNeverTornOrStale) {
    struct Size {
        int width, height, frames;
    };
    for (const Size size : {Size{64, 32, 3000}, Size{512, 512, 400}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        setSim("SIMCTI_WIDTH", std::to_string(size.width));
        setSim("SIMCTI_HEIGHT", std::to_string(size.height));
        setSim("SIMCTI_FRAME_RATE", "20000");
        setSim("SIMCTI_EXPOSURE_US", "10");
        init(1);
        ASSERT_EQ(Corvane_CameraStart(), 0);
        const long long bytes = static_cast<long long>(size.width) * size.height;
        uint64_t previous = 0;
        for (int i = 0; i < size.frames; ++i) {
            const uint64_t number = takeVerifiedFrame(bytes);
            ASSERT_GT(number, previous) << "frame " << i << " is not newer than the one before";
            previous = number;
        }
        ASSERT_EQ(Corvane_CameraStop(), 0);
        const auto queued = sim->callLog("DSQueueBuffer");
        for (const char* buffer : {"BUF1", "BUF2", "BUF3", "BUF4"}) {
            EXPECT_GT(countLines(queued, std::string("DSQueueBuffer DS1 ") + buffer), 1u) << buffer;
        }
        ASSERT_EQ(Corvane_Dispose(), 0);
        sim->reset();
    }
}

TEST_P(Acquisition, AFrameWaitingBeforeTheCallIsReturnedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    // The waiting frame comes at once; the frame this call commands is for a
    // later call (which may get a newer one still: its own).
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    EXPECT_GE(takeVerifiedFrame(), 2u);
    EXPECT_EQ(countLines(sim->callLog(), "GenapiExecuteCommand PORT1 \"TriggerSoftware\""), 2u);
}

// Frames the host did not take are replaced by newer ones: the host gets the
// newest, and each replaced buffer goes back to the producer at once.
TEST_P(Acquisition, TheNewestOfSeveralWaitingFramesIsHandedOver) {
    init(1);
    triggerOn();
    // Before the start: the worker's calls are all counted.
    sim->resetCallLog();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    EXPECT_TRUE(sim->callLog("DSQueueBuffer").empty()) << "the only frame stays out of the queue";
    for (size_t published = 2; published <= 3; ++published) {
        sim->command("push");
        waitUntilWorkerPublished(*sim, published);
    }
    EXPECT_EQ(sim->callLog("DSQueueBuffer"),
              (std::vector<std::string>{"DSQueueBuffer DS1 BUF1 = 0", "DSQueueBuffer DS1 BUF2 = 0"}));
    EXPECT_EQ(takeVerifiedFrame(), 3u);
    EXPECT_EQ(countLines(sim->callLog("DSQueueBuffer"), "DSQueueBuffer DS1 BUF3 = 0"), 1u);
}

TEST_P(Acquisition, AFramePublishedBeforeTheStopIsStillHandedOver) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    // Taken: nothing waits any more and the camera is stopped.
    const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(taken.data(), 8); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output,
              "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
              " (call Corvane_CameraStart first)");
}

TEST_P(Acquisition, LengthZeroCopiesNothingButTakesTheFrame) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    EXPECT_EQ(Corvane_SetTriggerSoftware(nullptr, 0), 0);
    sim->command("push");
    EXPECT_EQ(takeVerifiedFrame(), 2u);
}

TEST_P(Acquisition, FrameRequestsAreCheckedBeforeAnyCommand) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    sim->resetCallLog();
    std::vector<unsigned char> destination(smallFrameBytes + 16, 0xAA);
    struct Case {
        void* destination;
        long long length;
        const char* message;
    };
    const Case cases[] = {
        {destination.data(), -1, "Corvane_SetTriggerSoftware: length -1 is negative"},
        {destination.data(), -9223372036854775807LL - 1,
         "Corvane_SetTriggerSoftware: length -9223372036854775808 is negative"},
        {destination.data(), smallFrameBytes + 1,
         "Corvane_SetTriggerSoftware: length 2049 exceeds the buffer size of 2048 bytes"},
        {nullptr, 16, "Corvane_SetTriggerSoftware: destination is null"},
    };
    for (const Case& c : cases) {
        const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(c.destination, c.length); });
        EXPECT_EQ(printed.result, -1) << c.message;
        EXPECT_EQ(printed.output, c.message);
    }
    EXPECT_TRUE(withoutWorkerCalls(sim->callLog()).empty());
    EXPECT_EQ(destination, std::vector<unsigned char>(smallFrameBytes + 16, 0xAA));
    // The whole buffer is a valid request.
    EXPECT_EQ(takeVerifiedFrame(smallFrameBytes), 1u);
}

TEST_P(Acquisition, NoFrameAndNoAcquisitionFailsAtOnce) {
    for (const int passive : {0, 1}) {
        init(passive);
        sim->resetCallLog();
        char destination[16];
        const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(destination, sizeof destination); });
        EXPECT_EQ(printed.result, -1);
        EXPECT_EQ(printed.output,
                  "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
                  " (call Corvane_CameraStart first)");
        EXPECT_TRUE(sim->callLog().empty());
        ASSERT_EQ(Corvane_Dispose(), 0);
    }
}

// The bound does not depend on the producer's form: run on the full one.
using FrameBound = CameraApi;

TEST_F(FrameBound, TheFrameWaitEndsAtTheTimeout) {
    // Passive with a bound from the setting: no frame ever comes.
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "200");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    char destination[16];
    // A wait without its bound would hang: guarded.
    const auto boundedCall = [&] {
        return capture([&] {
            return returnsWithin(std::chrono::seconds(60),
                                 [&] { return Corvane_SetTriggerSoftware(destination, sizeof destination); },
                                 "Corvane_SetTriggerSoftware");
        });
    };
    Printed printed = boundedCall();
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output,
              "Corvane_SetTriggerSoftware: no frame arrived within 200 ms (CORVANE_FRAME_TIMEOUT_MS)");
    ASSERT_EQ(Corvane_Dispose(), 0);

    // Commanding, unset: 5000 ms. The card's cycle start makes no frame while
    // the camera listens to its software trigger.
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", nullptr);
    init(0, 1);
    triggerOn("Software");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    const auto begin = std::chrono::steady_clock::now();
    printed = boundedCall();
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output,
              "Corvane_SetTriggerSoftware: no frame arrived within 5000 ms (CORVANE_FRAME_TIMEOUT_MS)");
    // Only a lower bound: a loaded machine can make the wait longer, never shorter.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(5000));
    // A frame that comes later is still taken by the next call.
    sim->command("push");
    EXPECT_EQ(takeVerifiedFrame(), 1u);
}

TEST_P(Acquisition, SecondStartIsRefusedWithoutASecondWorker) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    sim->resetCallLog();
    const Printed printed = capture([] { return Corvane_CameraStart(); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output, "Corvane_CameraStart: the camera is started already (call Corvane_CameraStop first)");
    EXPECT_TRUE(withoutWorkerCalls(sim->callLog()).empty());
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(takeVerifiedFrame(), 2u);
}

TEST_P(Acquisition, StopWithoutStartStopsTheStreamOnce) {
    init(0);
    sim->resetCallLog();
    EXPECT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(sim->callLog(), std::vector<std::string>{"DSStopAcquisition DS1 flags=0 = 0"});
}

// Hundreds of cycles, every other one stopped right after the start (the
// worker has barely begun, so the stop's cancel may come before its wait).
TEST_P(Acquisition, HundredsOfStartStopCyclesNeverHang) {
    init(0);
    triggerOn();
    uint64_t expected = 0;
    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_EQ(Corvane_CameraStart(), 0) << cycle;
        if (cycle % 2 == 0) {
            EXPECT_EQ(takeVerifiedFrame(), ++expected);
        }
        ASSERT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0)
            << cycle;
    }
}

TEST_P(Acquisition, StopEndsTheWorkerWhenTheStreamStopFails) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    ASSERT_EQ(takeVerifiedFrame(), 1u);
    sim->command("fail DSStopAcquisition 1 -1001 injected stop failure");
    // The failure inside the worker's stop is dropped; the second stop succeeds.
    EXPECT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(takeVerifiedFrame(), 2u);
}

TEST_P(Acquisition, StopEndsTheWorkerWhenTheCancelComesBeforeTheWait) {
    init(0);
    triggerOn();
    // The worker's first pop: a wait-free call, then the waiting call, which
    // dawdles before it waits; the stop's first kill finds no wait to end.
    sim->command("delay CorvaneEventsGetData 2 300");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    ASSERT_TRUE(eventually([&] { return !sim->callLog("CorvaneEventsGetData").empty(); }));
    EXPECT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0);
    EXPECT_GE(sim->callLog("CorvaneEventKill").size(), 1u);
}

// Worker failures: one line each on the standard error, and a failure that
// repeats at once is retried after a growing pause instead of spinning.
TEST_P(Acquisition, WorkerFailuresAreReportedOnceEachAndBackedOff) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    constexpr int failures = 4;
    for (int n = 1; n <= failures; ++n) {
        sim->command("fail CorvaneEventsGetData " + std::to_string(n) + " -1010 injected wait failure");
    }
    testing::internal::CaptureStderr();
    const auto begin = std::chrono::steady_clock::now();
    // Frame 1 ends the current wait; the next four calls fail at once.
    sim->command("push");
    const bool settled = eventually([&] {
        size_t failed = 0;
        for (const auto& line : sim->callLog("CorvaneEventsGetData")) {
            failed += line.size() > 8 && line.compare(line.size() - 8, 8, " = -1010") == 0 ? 1 : 0;
        }
        return failed == failures && sim->counts().waiters == 1;
    });
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(settled);
    const std::vector<std::string> lines = TestSupport::textLines(reported);
    ASSERT_EQ(lines.size(), static_cast<size_t>(failures)) << reported;
    for (const auto& line : lines) EXPECT_NE(line.find("injected wait failure"), std::string::npos) << line;
    // Pauses of 10, 20, 40 and 80 ms come before the fifth call; a loaded
    // machine can only make this longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    // The worker goes on: frames keep coming, each newer than the last. (The
    // trigger of the first take may already replace frame 1 in the slot.)
    const uint64_t first = takeVerifiedFrame();
    EXPECT_GE(first, 1u);
    EXPECT_GT(takeVerifiedFrame(), first);
}

// Aborted waits while the camera runs (not a stop's cancel) are no failure
// to show, but a worker that kept retrying at once would spin.
TEST_P(Acquisition, RepeatedAbortsWhileRunningAreRetriedSilentlyAfterGrowingPauses) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    constexpr int aborts = 5;
    for (int n = 1; n <= aborts; ++n) {
        sim->command("fail CorvaneEventsGetData " + std::to_string(n) + " -1012 injected abort");
    }
    testing::internal::CaptureStderr();
    const auto begin = std::chrono::steady_clock::now();
    sim->command("push");
    const bool settled = eventually([&] {
        return countLines(sim->callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=none = -1012") +
                       countLines(sim->callLog("CorvaneEventsGetData"),
                                  "CorvaneEventsGetData EVT1 timeout=18446744073709551615 = -1012") ==
                   aborts &&
               sim->counts().waiters == 1;
    });
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(settled);
    // No pause after the first abort, then 10, 20, 40 and 80 ms; a loaded
    // machine can only make this longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
    EXPECT_GT(takeVerifiedFrame(), 0u);
}

// A stop while the worker is busy outside its wait (here in a slow buffer
// query) sends no cancels until the worker waits again, so it leaves one or
// two cancel traces, not one per millisecond.
TEST_P(Acquisition, AStopLeavesFewCancelTraces) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->command("delay DSGetBufferInfo 1 300");
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 0; }));
    sim->command("traces reset");
    ASSERT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0);
    const std::string traces = sim->command("traces");
    size_t cancels = 0;
    for (size_t at = traces.find("EventSequencer: cancel("); at != std::string::npos;
         at = traces.find("EventSequencer: cancel(", at + 1)) {
        ++cancels;
    }
    EXPECT_LE(cancels, 2u) << traces;
}

// A commanded frame that cannot be described (its time cannot be read) fails
// the call that commanded it at once, with the producer's message, instead of
// leaving it to wait out its bound; the buffer goes back to the producer so
// that all four keep cycling.
TEST_P(Acquisition, ACommandedFrameThatCannotBeDescribedFailsItsCallAtOnce) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    ASSERT_EQ(takeVerifiedFrame(), 1u);
    sim->resetCallLog();
    sim->command("fail DSGetBufferInfo:1005 1 -1001 injected info failure");
    testing::internal::CaptureStderr();
    const Printed printed = capture([&] {
        return returnsWithin(std::chrono::seconds(60),
                             [&] { return Corvane_SetTriggerSoftware(taken.data(), smallFrameBytes); },
                             "Corvane_SetTriggerSoftware");
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the call reports its failure, the worker does not";
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output, "Corvane_SetTriggerSoftware: GenTL error -1001, injected info failure");
    EXPECT_EQ(countLines(sim->callLog(), "DSQueueBuffer DS1 BUF2 = 0"), 1u);
    // Frames go on through all four buffers.
    for (uint64_t expected = 3; expected <= 10; ++expected) EXPECT_EQ(takeVerifiedFrame(), expected);
}

TEST_P(Acquisition, DisposeWhileAcquiringStopsThenGivesTheFrameBackThenCloses) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->resetCallLog();
    EXPECT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_Dispose(); }, "Corvane_Dispose"), 0);
    const auto log = withoutWorkerCalls(sim->callLog());
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "DSStopAcquisition DS1 flags=0 = 0");
    EXPECT_EQ(log[1], "GenapiExecuteCommand PORT1 \"AcquisitionStop\" = 0");
    EXPECT_EQ(log[2], "DSQueueBuffer DS1 BUF1 = 0") << "the untaken frame goes back before anything closes";
    EXPECT_EQ(countLines(log, "DSClose DS1 = 0"), 1u);
    EXPECT_EQ(log.back(), "GCCloseLib = 0");
    EXPECT_EQ(sim->counts().openHandles, 0);
}

// Dispose while a fast camera keeps the worker busy, again and again.
TEST_P(Acquisition, DisposeWhileFramesFlowNeverHangs) {
    setSim("SIMCTI_FRAME_RATE", "5000");
    setSim("SIMCTI_EXPOSURE_US", "10");
    for (int round = 0; round < 20; ++round) {
        init(1);
        ASSERT_EQ(Corvane_CameraStart(), 0);
        if (round % 2 == 0) takeVerifiedFrame();
        ASSERT_EQ(returnsWithin(std::chrono::seconds(60), [] { return Corvane_Dispose(); }, "Corvane_Dispose"), 0);
        ASSERT_EQ(sim->counts().openHandles, 0) << round;
    }
}

TEST_P(Acquisition, AFailingFrameCommandReportsAndDoesNotWait) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->command("fail GenapiExecuteCommand:TriggerSoftware 1 -10100 refused trigger");
    std::vector<unsigned char> destination(smallFrameBytes, 0xAA);
    const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(destination.data(), smallFrameBytes); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_NE(printed.output.find("GenTL error -10100"), std::string::npos) << printed.output;
    EXPECT_EQ(destination, std::vector<unsigned char>(smallFrameBytes, 0xAA));
    // The waiting frame is still there for the next call.
    EXPECT_EQ(takeVerifiedFrame(), 1u);
}

// The untaken frame's buffer cannot be given back: Dispose reports it, and
// the live state is gone all the same.
TEST_P(Acquisition, AFailedDisposeStillDisposes) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue failure");
    const Printed printed = capture([] { return Corvane_Dispose(); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_NE(printed.output.find("injected requeue failure"), std::string::npos) << printed.output;
    EXPECT_EQ(sim->counts().openHandles, 0);
    EXPECT_EQ(capture([] { return Corvane_CameraStart(); }).output,
              "Corvane_CameraStart: no live state (call Corvane_Init first)");
    init(1);
}

// A frame published and never taken belongs to the disposed live state: a
// new live state must not hand it over.
TEST_P(Acquisition, NoFrameOfADisposedLiveStateIsCopied) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    ASSERT_EQ(Corvane_Dispose(), 0);
    init(1);
    std::vector<unsigned char> destination(smallFrameBytes, 0xAA);
    const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(destination.data(), smallFrameBytes); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_NE(printed.output.find("no frame is waiting"), std::string::npos) << printed.output;
    EXPECT_EQ(destination, std::vector<unsigned char>(smallFrameBytes, 0xAA));
}

INSTANTIATE_TEST_SUITE_P(ProducerForms, Acquisition, everyProducerForm(), formTestName);

}  // namespace
}  // namespace ApiTest
