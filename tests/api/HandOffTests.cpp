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
    // Joins; the call's result.
    int result() {
        frameNumber();
        return result_.load();
    }
    // Joins; the frame number, or 0 when the call failed or the frame is bad.
    uint64_t frameNumber() {
        if (thread_.joinable()) {
            if (!eventually([&] { return done(); }, hangLimit)) {
                std::fprintf(stderr, "a frame call did not return\n");
                std::abort();
            }
            thread_.join();
        }
        if (result_.load() != 0) return 0;
        return SimCti::verifyFrame(frame_.data(), frame_.size()).value_or(0);
    }

private:
    std::vector<unsigned char> frame_ = std::vector<unsigned char>(smallFrameBytes);
    std::atomic<int> result_{-1};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class HandOff : public OnEveryProducerForm {};

// The call ends the worker's unbounded wait and waits with its own bound;
// once it has its frame, the worker waits again.
TEST_P(HandOff, AWaitingCallWaitsForTheProducerItselfAndHandsTheWaitBack) {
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
TEST_P(HandOff, WithoutACallAFreeRunningCameraNeverRunsOutOfBuffers) {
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

// Two calls waiting at once: one waits for the producer, the other for its
// turn; each gets a different frame.
TEST_P(HandOff, TwoWaitingCallsGetDifferentFrames) {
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

// A frame call's own wait fails: the call returns -1 at once with the
// producer's message (bounded or not), the worker reports nothing, nothing is
// lost (the next call gets a frame), and the next start queues every buffer
// afresh.
struct WaitFailureCase {
    const char* name;
    int passiveMode;
    const char* frameTimeout;  // "0": no bound
    const char* failure;       // the fail command striking the call's wait
    bool needsFrame;           // the failure comes with a frame
};

class CallWaitFailure : public CasesOnEveryProducerForm<WaitFailureCase> {};

TEST_P(CallWaitFailure, FailsTheCallAtOnceWithTheProducersMessage) {
    const WaitFailureCase& c = testCase();
    // A long exposure: the commanded frame comes well after the call's wait began.
    setSim("SIMCTI_EXPOSURE_US", "100000");
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", c.frameTimeout);
    ASSERT_NO_FATAL_FAILURE(startTriggered(c.passiveMode));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->resetCallLog();
    // The worker's wait is in progress: the next fetches are the call's (its
    // wait-free look first, then its wait).
    sim->command(std::string("fail ") + c.failure + " injected wait failure");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    BackgroundCall call;
    if (c.needsFrame && c.passiveMode != 0) {
        ASSERT_TRUE(eventually([&] { return aCallWaits(*sim); }));
        sim->command("push");
    }
    const int result = call.result();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed.rfind("Corvane_SetTriggerSoftware: GenTL error -10", 0), 0u) << printed;
    EXPECT_NE(printed.find("injected wait failure"), std::string::npos) << printed;
    // Nothing is lost: frames still come.
    if (c.passiveMode != 0) sim->command("push");
    EXPECT_GT(takeVerifiedFrame(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the worker reports only its own failures";
    // The next start recovers every buffer.
    ASSERT_EQ(Corvane_CameraStop(), 0);
    sim->resetCallLog();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(countLines(sim->callLog(), "DSFlushQueue DS1"), 1u) << testing::PrintToString(sim->callLog());
    if (c.passiveMode != 0) sim->command("push");
    EXPECT_GT(takeVerifiedFrame(), 0u);
}

#define VANTIX_WAIT_FAILURE_KINDS(mode, passive)                                                               \
    WaitFailureCase{"TimeOut" mode "Bounded", passive, "600000", "CorvaneEventsGetData 2 -1011", false},       \
        WaitFailureCase{"TimeOut" mode "Unbounded", passive, "0", "CorvaneEventsGetData 2 -1011", false},      \
        WaitFailureCase{"Abort" mode "Bounded", passive, "600000", "CorvaneEventsGetData 1 -1012", false},     \
        WaitFailureCase{"Abort" mode "Unbounded", passive, "0", "CorvaneEventsGetData 1 -1012", false},        \
        WaitFailureCase{"Error" mode "Bounded", passive, "600000", "CorvaneEventsGetData 1 -1010", false},     \
        WaitFailureCase{"Error" mode "Unbounded", passive, "0", "CorvaneEventsGetData 1 -1010", false},        \
        WaitFailureCase{"Query" mode "Bounded", passive, "600000", "DSGetBufferInfo:1005 1 -1001", true},      \
        WaitFailureCase{"Query" mode "Unbounded", passive, "0", "DSGetBufferInfo:1005 1 -1001", true}

INSTANTIATE_TEST_SUITE_P(EachKind, CallWaitFailure,
                         testing::Combine(testing::Values(VANTIX_WAIT_FAILURE_KINDS("Passive", 1),
                                                          VANTIX_WAIT_FAILURE_KINDS("Commanding", 0)),
                                          everyProducerForm()),
                         caseAndFormName<WaitFailureCase>);
#undef VANTIX_WAIT_FAILURE_KINDS

// A stop while the worker backs off after its own faults (aborts that repeat)
// drops no failure: the call's failed wait is reported by the call, the
// worker's by the worker, and the next start recovers every buffer.
TEST_P(HandOff, AStopDuringTheWorkersBackOffDropsNoFailure) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    testing::internal::CaptureStderr();
    for (int n = 1; n <= 7; ++n) sim->command("fail CorvaneEventsGetData " + std::to_string(n) + " -1012 injected abort");
    sim->command("push");  // the worker's wait returns and its next fetches are aborted
    ASSERT_TRUE(eventually([&] {
        return countLines(sim->callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=none = -1012") == 7;
    }));
    // The worker now pauses for 320 ms; the frame it published is taken.
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    // The call's own wait: a frame whose time cannot be read.
    sim->command("fail DSGetBufferInfo:1005 1 -1001 injected query failure");
    testing::internal::CaptureStdout();
    BackgroundCall call;
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->command("push");
    const int result = call.result();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "aborts are retried silently";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "Corvane_SetTriggerSoftware: GenTL error -1001, injected query failure");
    sim->command("fail clear");
    sim->resetCallLog();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(countLines(sim->callLog(), "DSFlushQueue DS1"), 1u) << "the failed wait marked the cycle";
    sim->command("push");
    EXPECT_GT(takeVerifiedFrame(), 0u);
}

// Requeues refused again and again while a call holds the producer wait (the
// worker parked meanwhile): the call offers them again while it waits, so
// once the producer accepts them frames flow again.
TEST_P(HandOff, RefusedRequeuesWhileACallWaitsAreOfferedAgain) {
    setSim("SIMCTI_FRAME_RATE", "200");
    setSim("SIMCTI_EXPOSURE_US", "10");
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "0");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_GT(takeVerifiedFrame(), 0u);
    testing::internal::CaptureStderr();
    for (int n = 1; n <= 40; ++n) sim->command("fail DSQueueBuffer " + std::to_string(n) + " -1001 injected refusal");
    for (int round = 0; round < 8; ++round) {
        const int result = returnsWithin(hangLimit, [&] {
            taken.assign(static_cast<size_t>(smallFrameBytes), 0);
            return Corvane_SetTriggerSoftware(taken.data(), smallFrameBytes);
        }, "Corvane_SetTriggerSoftware");
        EXPECT_EQ(result, 0) << "round " << round;
        EXPECT_TRUE(SimCti::verifyFrame(taken.data(), taken.size()).has_value()) << "round " << round;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(sim->callLog("DSQueueBuffer"), "DSQueueBuffer DS1 BUF") >= 40, true);
    // All four buffers cycle again.
    sim->resetCallLog();
    for (int round = 0; round < 12; ++round) EXPECT_GT(takeVerifiedFrame(), 0u);
    for (const char* buffer : {"BUF1", "BUF2", "BUF3", "BUF4"}) {
        EXPECT_GE(countLines(sim->callLog("DSQueueBuffer"), std::string("DSQueueBuffer DS1 ") + buffer + " = 0"), 1u)
            << buffer;
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A kill of the worker's wait that the producer always refuses: the call asks
// again after pauses that double, never in a spin, and still gets the frame
// the worker then receives.
TEST_P(HandOff, AKillThatAlwaysFailsIsRetriedAfterGrowingPauses) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    for (int n = 1; n <= 1000; ++n) sim->command("fail CorvaneEventKill " + std::to_string(n) + " -1001 refused kill");
    sim->resetCallLog();
    const auto begin = std::chrono::steady_clock::now();
    BackgroundCall call;
    // Whatever fails below, the stop that ends the call must get its kills through.
    struct ClearFaults {
        SimCti::Client& sim;
        ~ClearFaults() { sim.command("fail clear"); }
    } clearFaults{*sim};
    ASSERT_TRUE(eventually([&] { return sim->callLog("CorvaneEventKill").size() >= 8; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t kills = sim->callLog("CorvaneEventKill").size();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    // Pauses of 0.2, 0.4, ... ms up to 100 ms: about ten asks, then one per
    // 100 ms. A loaded machine only makes fewer.
    EXPECT_LE(kills, 12u + static_cast<size_t>(waited.count() / 100)) << kills << " kills in " << waited.count() << " ms";
    sim->command("push");
    EXPECT_EQ(call.frameNumber(), 1u);
    sim->command("fail clear");
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A start on another thread makes smaller buffers while a call, its length
// checked against the old ones, is still sending its command. Whatever the
// call then meets, nothing is read past a buffer, whatever the producer
// tells of its filled size (both forms): the call fails with -1.
TEST_P(HandOff, AStartThatShrinksTheBuffersNeverLetsACopyReadPastItsBuffer) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    EXPECT_EQ(takeVerifiedFrame(), 1u);
    // The call's command dawdles; the stop, the smaller start and a frame of
    // the new buffers come meanwhile.
    sim->command("delay GenapiExecuteCommand 1 800");
    testing::internal::CaptureStdout();
    BackgroundCall call;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Corvane_CameraStop(), 0);
    ASSERT_EQ(Corvane_SetConfigration("Height", std::to_string(smallHeight / 2).c_str()), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    const int result = call.result();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    // A call of the stopped run ends with it (the usual case); should a
    // loaded machine start it only after the new start, its length is
    // checked against the new buffers, before or after it takes a frame of
    // them.
    const std::string half = std::to_string(smallFrameBytes / 2);
    const std::set<std::string> expected = {
        "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived",
        "Corvane_SetTriggerSoftware: length " + std::to_string(smallFrameBytes) + " exceeds the frame's buffer of " +
            half + " bytes",
        "Corvane_SetTriggerSoftware: length " + std::to_string(smallFrameBytes) + " exceeds the buffer size of " +
            half + " bytes"};
    EXPECT_EQ(expected.count(printed), 1u) << printed;
    EXPECT_GT(takeVerifiedFrame(smallFrameBytes / 2), 0u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// Frames the producer delivered while nobody waited for it pile up in its
// output queue: here three arrive while the call that holds the wait reads
// the first one's time (slowed down). The call waiting for its turn takes the
// wait over, takes what is there, keeps only the newest and gives the others
// straight back, so every buffer is queued again afterwards. (Should the
// worker take the wait over first on a loaded machine, it does the same.)
TEST_P(HandOff, ACallTakingTheWaitOverKeepsTheNewestOfWhatPiledUp) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    sim->resetCallLog();
    BackgroundCall first;
    ASSERT_TRUE(eventually([&] { return aCallWaits(*sim); }));
    BackgroundCall second;
    // The next buffer query is the first call's read of its frame's time.
    sim->command("delay DSGetBufferInfo 1 300");
    sim->command("push");
    ASSERT_TRUE(eventually([&] { return callWaitsServed(sim->callLog("CorvaneEventsGetData")) == 1; }));
    for (int frame = 2; frame <= 4; ++frame) sim->command("push");
    EXPECT_EQ(first.frameNumber(), 1u);
    EXPECT_EQ(second.frameNumber(), 4u) << testing::PrintToString(sim->callLog("CorvaneEventsGetData"));
    EXPECT_TRUE(eventually([&] {
        const SimCti::Counts counts = sim->counts();
        return counts.queued == 4 && counts.waiters == 1;
    })) << "frames 2 and 3 went back to the producer and the worker waits again";
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A free-running camera and a host that grabs in bursts: once calls have
// stopped coming, the worker keeps every buffer cycling (three queued and
// the newest frame held while it waits), and the call after the pause gets
// the newest frame, or the one the worker is just receiving.
TEST_P(HandOff, AfterAPauseAFreeRunningCameraCyclesEveryBufferAndTheCallGetsTheNewestFrame) {
    setSim("SIMCTI_FRAME_RATE", "200");
    setSim("SIMCTI_EXPOSURE_US", "10");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    uint64_t previous = 0;
    for (int burst = 0; burst < 3; ++burst) {
        for (int call = 0; call < 4; ++call) {
            const uint64_t frame = takeVerifiedFrame();
            EXPECT_GT(frame, previous) << "burst " << burst;
            previous = frame;
        }
        // A pause of two rounds of the four buffers, far beyond the grace.
        const int64_t pauseEnd = sim->counts().delivered + 8;
        ASSERT_TRUE(eventually([&] {
            const SimCti::Counts counts = sim->counts();
            return counts.delivered >= pauseEnd && counts.queued == 3 && counts.waiters == 1;
        })) << "the worker cycles the buffers again";
        const int64_t deliveredBefore = sim->counts().delivered;
        const uint64_t frame = takeVerifiedFrame();
        EXPECT_GE(frame, static_cast<uint64_t>(deliveredBefore - 1)) << "burst " << burst;
        previous = frame;
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// Two hosts grabbing from a free-running camera at once, call after call:
// whoever waits, drains or takes from the slot, no frame is handed out
// twice, and each host's frames only get newer.
TEST_P(HandOff, TwoHostsGrabbingAtOnceNeverGetTheSameFrame) {
    setSim("SIMCTI_FRAME_RATE", "1000");
    setSim("SIMCTI_EXPOSURE_US", "10");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    constexpr int callsEach = 15;
    std::vector<uint64_t> frames[2];
    std::vector<std::thread> hosts;
    for (std::vector<uint64_t>& mine : frames) {
        hosts.emplace_back([&mine] {
            std::vector<unsigned char> frame(static_cast<size_t>(smallFrameBytes));
            for (int call = 0; call < callsEach; ++call) {
                const int result = Corvane_SetTriggerSoftware(frame.data(), smallFrameBytes);
                mine.push_back(result == 0 ? SimCti::verifyFrame(frame.data(), frame.size()).value_or(0) : 0);
            }
        });
    }
    for (std::thread& host : hosts) host.join();
    std::set<uint64_t> all;
    for (const std::vector<uint64_t>& mine : frames) {
        ASSERT_EQ(mine.size(), static_cast<size_t>(callsEach));
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_GT(mine[i], i == 0 ? 0 : mine[i - 1]) << testing::PrintToString(mine);
            all.insert(mine[i]);
        }
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * callsEach)) << "a frame was handed out twice";
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A frame waiting in the slot while the worker backs off after aborts that
// repeat: a call looks at the producer first and gets the newest frame
// delivered meanwhile, not the older one waiting.
TEST_P(HandOff, AfterTheWorkersBackOffTheCallGetsTheNewestFrame) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    testing::internal::CaptureStderr();
    // The worker's wait brings frame 1; its look for more and its next
    // fetches are aborted, so it backs off (320 ms after the seventh).
    for (int n = 1; n <= 7; ++n) sim->command("fail CorvaneEventsGetData " + std::to_string(n) + " -1012 injected abort");
    sim->command("push");
    ASSERT_TRUE(eventually([&] {
        return countLines(sim->callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=none = -1012") == 7;
    }));
    sim->command("push");
    sim->command("push");
    EXPECT_EQ(takeVerifiedFrame(), 3u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "aborts are retried silently";
    EXPECT_EQ(sim->counts().queued, 4) << "frames 1 and 2 went back";
}

// A burst: frames 2 to 4 arrive while the worker's wait is still reading
// frame 1, and a call comes meanwhile. The worker fetches them all before it
// deals, so the call gets frame 4.
TEST_P(HandOff, AfterABurstTheCallGetsItsNewestFrame) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    // The next buffer query is the worker's read of frame 1's time.
    sim->command("delay DSGetBufferInfo 1 300");
    sim->command("push");
    for (int frame = 2; frame <= 4; ++frame) sim->command("push");
    BackgroundCall call;
    EXPECT_EQ(call.frameNumber(), 4u);
    ASSERT_TRUE(eventually([&] { return sim->counts().queued == 4; })) << "frames 1 to 3 went back";
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// A requeue refused on another thread while a call holds the producer wait
// (here a call's own requeue after its copy, slowed down, comes while the
// next call waits): the kept buffer is offered again while that call still
// waits, without any frame coming.
TEST_P(HandOff, ARequeueRefusedDuringAnotherCallsWaitIsOfferedAgainMeanwhile) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "0");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    sim->command("push");
    waitUntilWorkerPublished(*sim, 1);
    sim->resetCallLog();
    sim->command("delay DSQueueBuffer 1 300");
    sim->command("fail DSQueueBuffer 1 -1001 injected requeue refusal");
    BackgroundCall first;  // takes frame 1; its requeue is slow, then refused
    ASSERT_TRUE(eventually([&] { return sim->callLog("CorvaneEventsGetData").size() >= 1; }));
    BackgroundCall second;  // waits for the producer meanwhile
    ASSERT_TRUE(eventually([&] { return first.done(); }));
    EXPECT_EQ(first.frameNumber(), 1u);
    EXPECT_TRUE(eventually([&] { return countLines(sim->callLog("DSQueueBuffer"), "DSQueueBuffer DS1 BUF1 = 0") == 1; }))
        << testing::PrintToString(sim->callLog());
    EXPECT_FALSE(second.done());
    EXPECT_EQ(sim->counts().queued, 4);
    sim->command("push");
    EXPECT_EQ(second.frameNumber(), 2u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

// The worker's wait fails while a call waits for it to end (the kill that
// would hand the wait over is refused, so the failure comes first): the call
// reports that failure, once, and the worker reports nothing; a frame that
// comes afterwards is not what that call returns.
TEST_P(HandOff, TheWorkersFailureWhileACallWantsTheWaitIsReportedByTheCall) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "600000");
    ASSERT_NO_FATAL_FAILURE(startTriggered(1));
    for (int n = 1; n <= 1000; ++n) sim->command("fail CorvaneEventKill " + std::to_string(n) + " -1001 refused kill");
    struct ClearFaults {
        SimCti::Client& sim;
        ~ClearFaults() { sim.command("fail clear"); }
    } clearFaults{*sim};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    sim->resetCallLog();
    BackgroundCall call;
    ASSERT_TRUE(eventually([&] { return sim->callLog("CorvaneEventKill").size() >= 1; }));
    // The worker's wait in progress was counted already: its next fetch,
    // the look after the frame, fails.
    sim->command("fail CorvaneEventsGetData 1 -1010 injected wait failure");
    sim->command("push");
    const int result = call.result();
    const std::string printed = testing::internal::GetCapturedStdout();
    sim->command("fail clear");
    sim->command("push");
    EXPECT_GT(takeVerifiedFrame(), 0u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
    const std::string shown = testing::internal::GetCapturedStderr();
    // The frame the wait brought reaches the call, and the failure of the
    // look after it is the call's to report only when no frame came; either
    // way the failure is reported once.
    if (result == 0) {
        EXPECT_EQ(printed, "");
        EXPECT_NE(shown.find("injected wait failure"), std::string::npos) << shown;
    } else {
        EXPECT_EQ(printed, "Corvane_SetTriggerSoftware: GenTL error -1010, injected wait failure");
        EXPECT_EQ(shown, "");
    }
}

// Two commanding calls at once, the first call's look at the producer slowed
// down until both commanded frames have arrived: each call gets one of them,
// at once, bounded or not; none is given back while its call waits.
struct CommandingCase {
    const char* name;
    const char* frameTimeout;  // "0": no bound
};

class TwoCommandingCalls : public CasesOnEveryProducerForm<CommandingCase> {};

TEST_P(TwoCommandingCalls, EachGetsAFrameOfItsOwnCommands) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", testCase().frameTimeout);
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; }));
    // The worker's wait in progress was counted: the next fetch is the
    // first call's (or the worker's look), slowed down.
    sim->command("delay CorvaneEventsGetData 1 50");
    BackgroundCall first;
    ASSERT_TRUE(eventually([&] { return sim->counts().delivered >= 1; }));
    BackgroundCall second;
    const std::set<uint64_t> frames = {first.frameNumber(), second.frameNumber()};
    EXPECT_EQ(frames, (std::set<uint64_t>{1, 2}));
    EXPECT_EQ(sim->counts().delivered, 2);
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachBound, TwoCommandingCalls,
                         testing::Combine(testing::Values(CommandingCase{"Bounded", "2000"},
                                                          CommandingCase{"Unbounded", "0"}),
                                          everyProducerForm()),
                         caseAndFormName<CommandingCase>);

INSTANTIATE_TEST_SUITE_P(ProducerForms, HandOff, everyProducerForm(), formTestName);

// A stop or dispose from another thread while a host grabs call after call,
// the worker asleep in its grace (it takes the wait back only once calls stop
// coming): the host's call in progress ends, the worker ends, and the next
// start runs as new.
struct GrabbingEndCase {
    const char* name;
    bool dispose;
};

class StopWhileGrabbing : public CasesOnEveryProducerForm<GrabbingEndCase> {};

TEST_P(StopWhileGrabbing, EndsTheCallsAndTheWorkerAtOnce) {
    setSim("SIMCTI_FRAME_RATE", "1000");
    setSim("SIMCTI_EXPOSURE_US", "10");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::atomic<int> calls{0};
    std::atomic<bool> failed{false};
    testing::internal::CaptureStdout();
    std::thread host([&] {
        std::vector<unsigned char> frame(static_cast<size_t>(smallFrameBytes));
        while (Corvane_SetTriggerSoftware(frame.data(), smallFrameBytes) == 0) ++calls;
        failed.store(true);
    });
    ASSERT_TRUE(eventually([&] { return calls.load() >= 20; }));
    const int ended = returnsWithin(hangLimit, [&] {
        return testCase().dispose ? Corvane_Dispose() : Corvane_CameraStop();
    }, testCase().name);
    ASSERT_TRUE(eventually([&] { return failed.load(); }, hangLimit)) << "the host's call did not end";
    host.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(sim->counts().waiters, 0) << "nobody waits in the producer any more";
    // What ended the host's loop: the stop, or a call made after it.
    const std::set<std::string> endings = {
        "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived",
        "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
        " (call Corvane_CameraStart first)",
        "Corvane_SetTriggerSoftware: no live state (call Corvane_Init first)"};
    EXPECT_EQ(endings.count(printed), 1u) << printed;
    if (testCase().dispose) init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_GT(takeVerifiedFrame(), 0u);
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachEnd, StopWhileGrabbing,
                         testing::Combine(testing::Values(GrabbingEndCase{"CameraStop", false},
                                                          GrabbingEndCase{"Dispose", true}),
                                          everyProducerForm()),
                         caseAndFormName<GrabbingEndCase>);

}  // namespace
}  // namespace ApiTest
