// The exports called from several host threads at once, as a GUI host does
// (a Stop button while a grab thread waits). Run under TSan as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

constexpr auto hangLimit = std::chrono::seconds(60);

// Runs both calls at the same moment on two threads; their results.
std::pair<int, int> together(const std::function<int()>& first, const std::function<int()>& second) {
    // A mutex and condition variable rather than std::latch: the MinGW
    // run-time's atomic wait behind std::latch can miss its wake-up, which
    // hung these tests under Wine.
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    const auto meet = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (++waiting == 2) arrived.notify_all();
        arrived.wait(lock, [&] { return waiting == 2; });
    };
    int a = 0;
    int b = 0;
    std::thread other([&] {
        meet();
        b = second();
    });
    meet();
    a = first();
    other.join();
    return {a, b};
}

struct WaitCase {
    const char* name;
    bool dispose;          // Corvane_Dispose instead of Corvane_CameraStop
    int passiveMode;
    const char* frameTimeout;  // CORVANE_FRAME_TIMEOUT_MS; "0" = no bound
};

class WaitingCall : public CasesOnEveryProducerForm<WaitCase> {};

// A call waits for a frame that never comes (the card's cycle start while the
// camera listens to its software trigger, or a passive triggered camera).
// Feature calls go ahead meanwhile, and a stop or dispose from another
// thread ends the wait at once, whatever its bound.
TEST_P(WaitingCall, EndsAtOnceWhenAnotherThreadStopsOrDisposes) {
    const WaitCase& c = testCase();
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", c.frameTimeout);
    init(c.passiveMode, 1);
    triggerOn("Software");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    sim->resetCallLog();

    testing::internal::CaptureStdout();
    std::atomic<bool> returned{false};
    int result = 0;
    char destination[16];
    std::thread waiter([&] {
        result = Corvane_SetTriggerSoftware(destination, sizeof destination);
        returned.store(true);
    });
    if (c.passiveMode == 0) {
        // The command goes out once the call is past its checks.
        ASSERT_TRUE(eventually([&] { return !sim->callLog("GenapiExecuteCommand").empty(); }));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    char width[64] = "";
    EXPECT_EQ(returnsWithin(hangLimit, [&] { return Corvane_GetConfigration("Width", width); }, "feature read"), 0);
    EXPECT_STREQ(width, "64");
    EXPECT_EQ(returnsWithin(hangLimit, [&] { return Corvane_SetExposureTime(200.0); }, "feature write"), 0);
    EXPECT_FALSE(returned.load()) << "no frame was made";

    if (c.dispose) {
        EXPECT_EQ(returnsWithin(hangLimit, [] { return Corvane_Dispose(); }, "Corvane_Dispose"), 0);
    } else {
        EXPECT_EQ(returnsWithin(hangLimit, [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0);
    }
    if (!eventually([&] { return returned.load(); }, hangLimit)) {
        std::fprintf(stderr, "the waiting call did not return\n");
        std::abort();
    }
    waiter.join();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    const std::string stopped = "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived";
    if (c.passiveMode == 0) {
        EXPECT_EQ(output, stopped);
    } else {
        // Nothing shows when a passive call has begun to wait; a stop that
        // came first is refused as such.
        const std::set<std::string> allowed = {
            stopped, "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
                     " (call Corvane_CameraStart first)"};
        EXPECT_EQ(allowed.count(output), 1u) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachEndModeAndBound, WaitingCall,
    testing::Combine(testing::Values(WaitCase{"StopCommandingBounded", false, 0, "600000"},
                    WaitCase{"StopCommandingUnbounded", false, 0, "0"},
                    WaitCase{"StopPassiveBounded", false, 1, "600000"},
                    WaitCase{"StopPassiveUnbounded", false, 1, "0"},
                    // A bound beyond the clock and the producer's wait: the longest bounded wait.
                    WaitCase{"StopCommandingBeyondAnyClock", false, 0, "99999999999999999999999"},
                    WaitCase{"DisposeCommandingBounded", true, 0, "600000"},
                    WaitCase{"DisposeCommandingUnbounded", true, 0, "0"},
                    WaitCase{"DisposePassiveBounded", true, 1, "600000"},
                    WaitCase{"DisposePassiveUnbounded", true, 1, "0"}),
                     everyProducerForm()),
    caseAndFormName<WaitCase>);

class Concurrent : public OnEveryProducerForm {};

TEST_P(Concurrent, RacingInitsLeaveExactlyOneLiveState) {
    for (int round = 0; round < 50; ++round) {
        testing::internal::CaptureStdout();
        const auto [a, b] = together([] { return Corvane_Init(1); }, [] { return Corvane_Init(1); });
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_EQ(a + b, -1) << "round " << round << ": exactly one succeeds";
        EXPECT_EQ(output, "Corvane_Init: a live state exists already (call Corvane_Dispose first)");
        ASSERT_EQ(Corvane_Dispose(), 0);
        ASSERT_EQ(sim->counts().openHandles, 0) << "round " << round << ": a second live state leaked";
    }
}

TEST_P(Concurrent, RacingDisposesBothSucceedAndCloseOnce) {
    for (int round = 0; round < 30; ++round) {
        init(1);
        if (round % 2 == 0) {
            ASSERT_EQ(Corvane_CameraStart(), 0);
        }
        const auto [a, b] = together([] { return Corvane_Dispose(); }, [] { return Corvane_Dispose(); });
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        ASSERT_EQ(sim->counts().openHandles, 0) << "round " << round;
        EXPECT_EQ(countLines(sim->callLog(), "GCCloseLib"), static_cast<size_t>(round + 1));
    }
}

TEST_P(Concurrent, RacingStartsAndStopsKeepOneWorkerAndWorkAfterwards) {
    init(0);
    triggerOn();
    uint64_t expected = 0;
    for (int round = 0; round < 60; ++round) {
        testing::internal::CaptureStdout();
        if (round % 2 == 0) {
            const auto [a, b] = together([] { return Corvane_CameraStart(); }, [] { return Corvane_CameraStart(); });
            EXPECT_EQ(a + b, -1) << "round " << round << ": one start, one refusal";
        } else {
            const auto [a, b] = together([] { return Corvane_CameraStart(); }, [] { return Corvane_CameraStop(); });
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, 0);
        }
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(returnsWithin(hangLimit, [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"), 0);
        ASSERT_EQ(Corvane_CameraStart(), 0);
        ASSERT_EQ(takeVerifiedFrame(), ++expected);
        ASSERT_EQ(Corvane_CameraStop(), 0);
    }
}

// One thread grabs triggered frames while another reads and writes features.
TEST_P(Concurrent, FeatureCallsRunBesideAGrab) {
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    std::atomic<bool> grabbing{true};
    std::atomic<int> featureFailures{0};
    std::atomic<int> featureCalls{0};
    std::thread features([&] {
        char width[64];
        while (grabbing.load()) {
            if (Corvane_GetConfigration("Width", width) != 0 || std::strcmp(width, "64") != 0) ++featureFailures;
            if (Corvane_SetExposureTime(100.0 + featureCalls.load() % 50) != 0) ++featureFailures;
            if (Corvane_SetCardConfigration("LineTermination", "On") != 0) ++featureFailures;
            ++featureCalls;
        }
    });
    std::vector<unsigned char> destination(smallFrameBytes);
    for (uint64_t expected = 1; expected <= 300; ++expected) {
        ASSERT_EQ(Corvane_SetTriggerSoftware(destination.data(), smallFrameBytes), 0);
        ASSERT_EQ(SimCti::verifyFrame(destination.data(), destination.size()), std::optional<uint64_t>(expected));
    }
    grabbing.store(false);
    features.join();
    EXPECT_EQ(featureFailures.load(), 0);
    EXPECT_GT(featureCalls.load(), 0);
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(ProducerForms, Concurrent, everyProducerForm(), formTestName);

// Host threads grabbing call after call, each for itself, commanding (a
// triggered camera: one frame per call) or passive (a free-running camera):
// no call fails, no frame is handed out twice, each thread's frames only get
// newer, and every thread gets its turns. Long under TSan, where it is run
// for the races it may show.
struct GrabbingCase {
    const char* name;
    int threads;
    int passiveMode;
};

class GrabbingThreads : public CasesOnEveryProducerForm<GrabbingCase> {};

#if defined(__SANITIZE_THREAD__)
constexpr auto grabbingTime = std::chrono::seconds(10);
#else
constexpr auto grabbingTime = std::chrono::seconds(1);
#endif

TEST_P(GrabbingThreads, EveryCallGetsAFrameOfItsOwn) {
    const GrabbingCase& c = testCase();
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "2000");
    setSim("SIMCTI_EXPOSURE_US", "10");
    if (c.passiveMode != 0) setSim("SIMCTI_FRAME_RATE", "1000");
    init(c.passiveMode);
    if (c.passiveMode == 0) triggerOn();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<std::vector<uint64_t>> frames(static_cast<size_t>(c.threads));
    std::atomic<int> failed{0};
    std::vector<std::thread> hosts;
    const auto end = std::chrono::steady_clock::now() + grabbingTime;
    testing::internal::CaptureStdout();
    for (std::vector<uint64_t>& mine : frames) {
        hosts.emplace_back([&mine, &failed, end] {
            std::vector<unsigned char> frame(static_cast<size_t>(smallFrameBytes));
            while (std::chrono::steady_clock::now() < end) {
                if (Corvane_SetTriggerSoftware(frame.data(), smallFrameBytes) != 0) {
                    ++failed;
                    continue;
                }
                mine.push_back(SimCti::verifyFrame(frame.data(), frame.size()).value_or(0));
            }
        });
    }
    for (std::thread& host : hosts) host.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(failed.load(), 0) << printed.substr(0, 400);
    std::set<uint64_t> all;
    size_t calls = 0;
    for (const std::vector<uint64_t>& mine : frames) calls += mine.size();
    for (const std::vector<uint64_t>& mine : frames) {
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_GT(mine[i], i == 0 ? 0 : mine[i - 1]) << "a thread's frames got older";
            all.insert(mine[i]);
        }
        // Waiting calls take turns: no thread is crowded out by another.
        EXPECT_GE(mine.size() * static_cast<size_t>(c.threads) * 4, calls) << "a thread got few turns";
    }
    EXPECT_EQ(all.size(), calls) << "a frame was handed out twice";
}

INSTANTIATE_TEST_SUITE_P(EachCount, GrabbingThreads,
                         testing::Combine(testing::Values(GrabbingCase{"TwoCommanding", 2, 0},
                                                          GrabbingCase{"FourCommanding", 4, 0},
                                                          GrabbingCase{"TwoPassive", 2, 1},
                                                          GrabbingCase{"FourPassive", 4, 1}),
                                          testing::Values("full")),
                         caseAndFormName<GrabbingCase>);

}  // namespace
}  // namespace ApiTest
