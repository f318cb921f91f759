// Who waits for the producer: a frame call that waits does so itself, and
// the worker whenever no call waits, so that frames keep cycling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/TextLines.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

constexpr auto hangLimit = std::chrono::seconds(60);
const std::string workerWait = "CorvaneEventsGetData EVT1 timeout=18446744073709551615";

// The producer logs a call when it returns: a wait in progress is not in the
// log yet.
const std::string workerWaitEnded = workerWait + " = -1012";

// Once the worker's wait was ended, a wait in progress is a frame call's.
bool aCallWaits(SimCti::Client& sim) {
    return countLines(sim.callLog("CorvaneEventsGetData"), workerWaitEnded) >= 1 && sim.counts().waiters == 1;
}

// Waiting fetches bounded by a frame call's own time-out (not the worker's
// unbounded wait, not a wait-free fetch) that returned a frame.
size_t callWaitsServed(const std::vector<std::string>& fetches) {
    size_t count = 0;
    for (const std::string& line : fetches) {
        const bool waiting = line.rfind("CorvaneEventsGetData EVT1 timeout=", 0) == 0 &&
                             line.find("timeout=none") == std::string::npos && line.rfind(workerWait, 0) != 0;
        count += waiting && line.size() > 4 && line.compare(line.size() - 4, 4, " = 0") == 0 ? 1 : 0;
    }
    return count;
}

// A frame call on its own thread; its frame number once it has returned.
class BackgroundCall {
public:
    BackgroundCall()
        : thread_([this] {
              const int result = Corvane_SetTriggerSoftware(frame_.data(), smallFrameBytes);
              result_.store(result);
              done_.store(true);
          }) {}
    // A test that stopped early leaves no call waiting behind.
    ~BackgroundCall() {
        if (!thread_.joinable()) return;
        if (!done()) Corvane_CameraStop();
        thread_.join();
    }
    bool done() const { return done_.load(); }
    // Joins; the frame number, or 0 when the call failed or the frame is bad.
    uint64_t frameNumber() {
        if (!eventually([&] { return done(); }, hangLimit)) {
            std::fprintf(stderr, "a frame call did not return\n");
            std::abort();
        }
        thread_.join();
        if (result_.load() != 0) return 0;
        return SimCti::verifyFrame(frame_.data(), frame_.size()).value_or(0);
    }

private:
    std::vector<unsigned char> frame_ = std::vector<unsigned char>(smallFrameBytes);
    std::atomic<int> result_{-1};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

using HandOff = CameraApi;

// The call ends the worker's unbounded wait and waits with its own bound;
// once it has its frame, the worker waits again.
TEST_F(HandOff, AWaitingCallWaitsForTheProducerItselfAndHandsTheWaitBack) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->resetCallLog();
    BackgroundCall call;
    ASSERT_TRUE(eventually([&] { return aCallWaits(*sim); })) << testing::PrintToString(sim->callLog());
    EXPECT_GE(sim->callLog("CorvaneEventKill").size(), 1u);
    sim->command("push");
    EXPECT_EQ(call.frameNumber(), 1u);
    const auto fetches = sim->callLog("CorvaneEventsGetData");
    EXPECT_EQ(callWaitsServed(fetches), 1u) << "the call's own wait brought the frame: " << testing::PrintToString(fetches);
    EXPECT_EQ(countLines(fetches, workerWait), 1u) << "the worker's wait only ended";
    // The worker waits again, and frames reach the host through it.
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return countLines(sim->callLog("CorvaneEventsGetData"), workerWait + " = 0") == 1; }));
    EXPECT_EQ(takeVerifiedFrame(), 2u);
}

// While no call waits, the worker keeps a free-running camera's buffers
// cycling, and the frame a call then gets is the newest or the one before.
TEST_F(HandOff, WithoutACallAFreeRunningCameraNeverRunsOutOfBuffers) {
    setSim("SIMCTI_FRAME_RATE", "200");
    setSim("SIMCTI_EXPOSURE_US", "10");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    ASSERT_TRUE(eventually([&] { return sim->counts().delivered >= 20; }));
    EXPECT_EQ(sim->counts().lost, 0);
    const int64_t deliveredBefore = sim->counts().delivered;
    EXPECT_GE(takeVerifiedFrame(), static_cast<uint64_t>(deliveredBefore - 1));
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A failure of the call's own wait goes to the worker, which reports it once;
// the call goes on with the worker's frames and returns a good one.
TEST_F(HandOff, AFailureOfTheCallsWaitIsReportedOnceByTheWorker) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->resetCallLog();
    // The worker's wait is in progress, so the next fetch is the call's.
    sim->command("fail CorvaneEventsGetData 1 -1010 injected wait failure");
    testing::internal::CaptureStderr();
    BackgroundCall call;
    // The worker reports the failure, backs off and waits again.
    ASSERT_TRUE(eventually([&] {
        return countLines(sim->callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=none = -1010") == 1 &&
               sim->counts().waiters == 1;
    })) << testing::PrintToString(sim->callLog());
    sim->command("push");
    EXPECT_EQ(call.frameNumber(), 1u);
    const std::vector<std::string> lines = TestSupport::textLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("injected wait failure"), std::string::npos) << lines[0];
}

// Two calls waiting at once: one waits for the producer, the other for its
// turn; each gets a different frame.
TEST_F(HandOff, TwoWaitingCallsGetDifferentFrames) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->resetCallLog();
    BackgroundCall first;
    BackgroundCall second;
    ASSERT_TRUE(eventually([&] { return aCallWaits(*sim); }));
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return first.done() || second.done(); }));
    sim->command("push");
    const std::set<uint64_t> frames = {first.frameNumber(), second.frameNumber()};
    EXPECT_EQ(frames, (std::set<uint64_t>{1, 2}));
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

}  // namespace
}  // namespace ApiTest
