// Producer faults on the frame path: whatever call fails, once or again and
// again, no buffer leaves the cycle and the host gets only good frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

struct FrameFault {
    const char* name;
    const char* target;  // the fail command's target: entry point[:name]
    int times;           // consecutive calls that fail
};

class FrameFaults : public CameraApi, public testing::WithParamInterface<FrameFault> {};

// A free-running camera fills buffers faster than the host takes them, so
// every round has frames displaced by newer ones (requeued by the worker) and
// taken ones (requeued by the host after its copy).
TEST_P(FrameFaults, AcquisitionResumesWithEveryBufferCycling) {
    const FrameFault& fault = GetParam();
    setSim("SIMCTI_FRAME_RATE", "2000");
    setSim("SIMCTI_EXPOSURE_US", "10");
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "10000");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    uint64_t previous = takeVerifiedFrame();

    testing::internal::CaptureStderr();
    for (int n = 1; n <= fault.times; ++n) {
        sim->command(std::string("fail ") + fault.target + " " + std::to_string(n) + " -1001 injected fault");
    }
    // Every call returns 0 with a newer, intact frame: a fault delays frames
    // but never turns into a wrong one or a failure of the host's call.
    constexpr int calls = 30;
    for (int call = 0; call < calls; ++call) {
        const uint64_t number = takeVerifiedFrame();
        ASSERT_GT(number, previous) << "call " << call;
        previous = number;
    }
    sim->resetCallLog();
    for (int call = 0; call < calls; ++call) {
        const uint64_t number = takeVerifiedFrame();
        ASSERT_GT(number, previous) << "call " << call << " after the faults";
        previous = number;
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    // The faults are spent, and all four buffers are back in the cycle.
    const auto queued = sim->callLog("DSQueueBuffer");
    for (const char* buffer : {"BUF1", "BUF2", "BUF3", "BUF4"}) {
        EXPECT_GE(countLines(queued, std::string("DSQueueBuffer DS1 ") + buffer + " = 0"), 1u) << buffer;
    }
    for (const std::string& line : queued) EXPECT_EQ(line.substr(line.size() - 4), " = 0") << line;
    // What the worker reported is the injected fault and nothing else.
    size_t lines = 0;
    for (size_t start = 0, end; (end = reported.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        EXPECT_NE(reported.substr(start, end - start).find("injected fault"), std::string::npos) << reported;
    }
    EXPECT_LE(lines, static_cast<size_t>(fault.times));
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallOnceAndRepeatedly, FrameFaults,
    testing::Values(FrameFault{"TimestampOnce", "DSGetBufferInfo:1005", 1},
                    FrameFault{"TimestampRepeatedly", "DSGetBufferInfo:1005", 6},
                    FrameFault{"IncompleteFlagOnce", "DSGetBufferInfo:7", 1},
                    FrameFault{"IncompleteFlagRepeatedly", "DSGetBufferInfo:7", 6},
                    FrameFault{"FilledSizeOnce", "DSGetBufferInfo:9", 1},
                    FrameFault{"FilledSizeRepeatedly", "DSGetBufferInfo:9", 6},
                    FrameFault{"EventFetchOnce", "CorvaneEventsGetData", 1},
                    FrameFault{"EventFetchRepeatedly", "CorvaneEventsGetData", 5},
                    FrameFault{"RequeueOnce", "DSQueueBuffer", 1},
                    FrameFault{"RequeueRepeatedly", "DSQueueBuffer", 12}),
    [](const testing::TestParamInfo<FrameFault>& fault) { return std::string(fault.param.name); });

using RequeueFaults = CameraApi;

// The host's requeue after its copy is refused: the frame it copied is good,
// so the call succeeds; the buffer is offered again and comes back.
TEST_F(RequeueFaults, ARefusedRequeueAfterTheCopyStillReturnsTheFrame) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->resetCallLog();
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    EXPECT_EQ(sim->callLog("DSQueueBuffer"), std::vector<std::string>{"DSQueueBuffer DS1 BUF1 = -1001"});
    EXPECT_EQ(sim->counts().queued, 3);
    // Refused twice more, it is offered at every chance (the next call, the
    // worker's next pass) until it is back. Which of them meets the last
    // refusal depends on timing, so one more frame gives it a chance after it.
    for (uint64_t expected = 2; expected <= 3; ++expected) {
        sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
        sim->command("push");
        EXPECT_EQ(takeVerifiedFrame(), expected);
    }
    sim->command("push");
    EXPECT_EQ(takeVerifiedFrame(), 4u);
    ASSERT_TRUE(eventually([&] { return countLines(sim->callLog(), "DSQueueBuffer DS1 BUF1 = 0") == 1; }))
        << testing::PrintToString(sim->callLog());
    ASSERT_TRUE(eventually([&] { return sim->counts().queued == 4; }));
}

// The worker's requeue of a displaced frame is refused: the newer frame is
// still handed over and the refused buffer comes back.
TEST_F(RequeueFaults, ARefusedRequeueOfADisplacedFrameIsOfferedAgain) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->resetCallLog();
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
    testing::internal::CaptureStderr();
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return countLines(sim->callLog(), "DSQueueBuffer DS1 BUF1 = 0") == 1; }));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("injected requeue refusal"), std::string::npos) << reported;
    EXPECT_EQ(takeVerifiedFrame(), 2u);
    ASSERT_TRUE(eventually([&] { return sim->counts().queued == 4; }));
}

// Two faults in a row leave a buffer that no one can name: its event could
// not be read and its requeue was refused. The next start queues it again.
TEST_F(RequeueFaults, ABufferLostToTwoFaultsComesBackAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("fail DSGetBufferInfo:1005 1 -1001 injected timestamp failure");
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
    testing::internal::CaptureStderr();
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return countLines(sim->callLog("DSQueueBuffer"), "DSQueueBuffer DS1 BUF1 = -1001") == 1; }));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim->counts().queued, 3);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(sim->counts().queued, 4);
    for (uint64_t expected = 2; expected <= 9; ++expected) {
        sim->command("push");
        EXPECT_EQ(takeVerifiedFrame(), expected);
    }
}

}  // namespace
}  // namespace ApiTest
