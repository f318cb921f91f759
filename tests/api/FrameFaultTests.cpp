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
    bool optional;       // a query the frame does without: no call fails, nothing is reported
};

class FrameFaults : public CasesOnEveryProducerForm<FrameFault> {};

// A free-running camera fills buffers faster than the host takes them, so
// every round has frames displaced by newer ones (requeued by the worker) and
// taken ones (requeued by the host after its copy).
TEST_P(FrameFaults, AcquisitionResumesWithEveryBufferCycling) {
    const FrameFault& fault = testCase();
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
    // Every call returns a newer, intact frame, or -1 with the fault when it
    // struck that call's own wait: a fault never turns into a wrong frame.
    constexpr int calls = 30;
    int failedCalls = 0;
    for (int call = 0; call < calls; ++call) {
        taken.assign(static_cast<size_t>(smallFrameBytes), 0);
        const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(taken.data(), smallFrameBytes); });
        if (printed.result != 0) {
            ++failedCalls;
            EXPECT_EQ(printed.output.rfind("Corvane_SetTriggerSoftware: ", 0), 0u) << printed.output;
            EXPECT_NE(printed.output.find("injected fault"), std::string::npos) << printed.output;
            continue;
        }
        std::string why;
        const auto number = SimCti::verifyFrame(taken.data(), taken.size(), &why);
        ASSERT_TRUE(number.has_value()) << why;
        ASSERT_GT(*number, previous) << "call " << call;
        previous = *number;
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
    // Each fault is reported once at most, by the call it struck or by the worker.
    EXPECT_LE(lines + static_cast<size_t>(failedCalls), static_cast<size_t>(fault.times));
    if (fault.optional) {
        EXPECT_EQ(lines + static_cast<size_t>(failedCalls), 0u) << reported;
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachCallOnceAndRepeatedly, FrameFaults,
    testing::Combine(testing::Values(FrameFault{"TimestampOnce", "DSGetBufferInfo:1005", 1, false},
                    FrameFault{"TimestampRepeatedly", "DSGetBufferInfo:1005", 6, false},
                    FrameFault{"IncompleteFlagOnce", "DSGetBufferInfo:7", 1, true},
                    FrameFault{"IncompleteFlagRepeatedly", "DSGetBufferInfo:7", 6, true},
                    FrameFault{"FilledSizeOnce", "DSGetBufferInfo:9", 1, true},
                    FrameFault{"FilledSizeRepeatedly", "DSGetBufferInfo:9", 6, true},
                    FrameFault{"EventFetchOnce", "CorvaneEventsGetData", 1, false},
                    FrameFault{"EventFetchRepeatedly", "CorvaneEventsGetData", 5, false},
                    FrameFault{"RequeueOnce", "DSQueueBuffer", 1, false},
                    FrameFault{"RequeueRepeatedly", "DSQueueBuffer", 12, false}),
                     everyProducerForm()),
    caseAndFormName<FrameFault>);

class RequeueFaults : public OnEveryProducerForm {};

// The host's requeue after its copy is refused: the frame it copied is good,
// so the call succeeds; the buffer is offered again and comes back.
TEST_P(RequeueFaults, ARefusedRequeueAfterTheCopyStillReturnsTheFrame) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->resetCallLog();
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    EXPECT_EQ(sim->callLog("DSQueueBuffer").at(0), "DSQueueBuffer DS1 BUF1 = -1001");
    // Offered again soon by the worker (its unbounded wait is ended for
    // that), with no other call coming.
    ASSERT_TRUE(eventually([&] { return sim->counts().queued == 4; }));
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
TEST_P(RequeueFaults, ARefusedRequeueOfADisplacedFrameIsOfferedAgain) {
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
TEST_P(RequeueFaults, ABufferLostToTwoFaultsComesBackAtTheNextStart) {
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

INSTANTIATE_TEST_SUITE_P(ProducerForms, RequeueFaults, everyProducerForm(), formTestName);

}  // namespace
}  // namespace ApiTest
