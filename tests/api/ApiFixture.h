// The fixture of the Camera API tests: the library, linked as a host links
// it, on the simulated producer, which the test reaches through SimCti::Client
// (the same loaded producer the library uses).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api/vantixcam.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "sim/SimClient.h"
#include "sim/SimFrame.h"

namespace ApiTest {

// Small frames keep the tests fast; 64 x 32 Mono8 is 2048 bytes.
inline constexpr int smallWidth = 64;
inline constexpr int smallHeight = 32;
inline constexpr long long smallFrameBytes = smallWidth * smallHeight;

// Every variable the library reads, set so that it loads bin/simcti.cti.
inline void chooseSimulatedProducer() {
    Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
    Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", SimCti::defaultPath().c_str());
    Platform::setEnvironmentVariable("CORVANE_GIGE_GENTL64_CTI", nullptr);
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", nullptr);
}

// What an export printed on the standard output while it ran, and its result.
struct Printed {
    int result;
    std::string output;
};

inline Printed capture(const std::function<int()>& call) {
    testing::internal::CaptureStdout();
    const int result = call();
    return {result, testing::internal::GetCapturedStdout()};
}

// Waits for a condition that another thread or the producer brings about;
// the limit only guards against a hang.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lines of the call log without the entries that the worker makes on its own
// thread (its waits and buffer queries) and the cancel's kills, whose number
// depends on timing.
inline std::vector<std::string> withoutWorkerCalls(const std::vector<std::string>& log) {
    std::vector<std::string> kept;
    for (const std::string& line : log) {
        const std::string entry = line.substr(0, line.find(' '));
        if (entry == "CorvaneEventsGetData" || entry == "DSGetBufferInfo" || entry == "CorvaneEventKill") continue;
        kept.push_back(line);
    }
    return kept;
}

// How the producer answers buffer information (SIMCTI_BUFFER_INFO): in full,
// and with only what the library must have, as producers of other makes do
// (completeness and filled size "not available").
inline constexpr const char* producerForms[] = {"full", "minimal"};

// A form as a part of a test name ("not-available" -> "not_available").
inline std::string formName(const char* form) {
    std::string name = form;
    for (char& c : name) c = c == '-' ? '_' : c;
    return name;
}

class CameraApi : public testing::Test {
protected:
    // The form the producer answers in; suites that run on every form set it.
    virtual const char* bufferInfoForm() const { return "full"; }

    void SetUp() override {
        chooseSimulatedProducer();
        sim = std::make_unique<SimCti::Client>();
        restartSim();
    }

    // The producer as new (handle labels from 1 again), with small frames.
    // Only while no live state exists.
    void restartSim() {
        sim->reset();
        setSim("SIMCTI_BUFFER_INFO", bufferInfoForm());
        setSim("SIMCTI_WIDTH", std::to_string(smallWidth));
        setSim("SIMCTI_HEIGHT", std::to_string(smallHeight));
    }

    void TearDown() override {
        // Leaves no live state behind for the next test, whatever happened.
        testing::internal::CaptureStdout();
        Corvane_Dispose();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sim->counts().openHandles, 0) << "the library left producer handles open";
        sim->reset();
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", nullptr);
    }

    void setSim(const std::string& setting, const std::string& value) {
        sim->command("set " + setting + " " + value);
    }

    // Corvane_Init that must succeed.
    void init(int passiveMode, int useStartCycle = 0) {
        const Printed printed = capture([&] { return Corvane_Init(passiveMode, useStartCycle); });
        ASSERT_EQ(printed.result, 0) << printed.output;
        ASSERT_EQ(printed.output, "");
    }

    // The camera in triggered mode: one frame per command, nothing else.
    void triggerOn(const char* source = "Software") {
        ASSERT_EQ(Corvane_SetConfigration("TriggerMode", "On"), 0);
        ASSERT_EQ(Corvane_SetConfigration("TriggerSource", source), 0);
    }

    // A live state in the given mode, the camera triggered and started, the
    // worker waiting for the first frame (so that a frame pushed now comes
    // to its wait, not before it).
    void startTriggered(int passiveMode) {
        init(passiveMode);
        triggerOn();
        ASSERT_EQ(Corvane_CameraStart(), 0);
        ASSERT_TRUE(eventually([&] { return sim->counts().waiters == 1; })) << "the worker does not wait";
    }

    // One frame through Corvane_SetTriggerSoftware, verified byte for byte;
    // its frame number.
    uint64_t takeVerifiedFrame(long long size = smallFrameBytes) {
        taken.assign(static_cast<size_t>(size), 0);
        const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(taken.data(), size); });
        EXPECT_EQ(printed.result, 0) << printed.output;
        std::string why;
        const auto number = SimCti::verifyFrame(taken.data(), taken.size(), &why);
        EXPECT_TRUE(number.has_value()) << why;
        return number.value_or(0);
    }

    std::unique_ptr<SimCti::Client> sim;
    // The last frame takeVerifiedFrame copied.
    std::vector<unsigned char> taken;
};

// A suite run on every producer form: its tests are TEST_P, instantiated
// with INSTANTIATE_TEST_SUITE_P(ProducerForms, Suite, everyProducerForm(), formTestName).
class OnEveryProducerForm : public CameraApi, public testing::WithParamInterface<const char*> {
protected:
    const char* bufferInfoForm() const override { return GetParam(); }
};

inline auto everyProducerForm() { return testing::ValuesIn(producerForms); }
inline std::string formTestName(const testing::TestParamInfo<const char*>& info) { return formName(info.param); }

// A table of cases (each with a name) run on every producer form:
// testing::Combine(cases, everyProducerForm()), named by caseAndFormName.
template <typename Case>
class CasesOnEveryProducerForm : public CameraApi, public testing::WithParamInterface<std::tuple<Case, const char*>> {
protected:
    const Case& testCase() const { return std::get<0>(this->GetParam()); }
    const char* bufferInfoForm() const override { return std::get<1>(this->GetParam()); }
};

template <typename Case>
std::string caseAndFormName(const testing::TestParamInfo<std::tuple<Case, const char*>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
}

}  // namespace ApiTest

namespace ApiTest {

// Runs call on another thread and returns its result; a call that does not
// return within the limit is a hang, which cannot be recovered from in
// process, so the test program stops with a message.
inline int returnsWithin(std::chrono::seconds limit, const std::function<int()>& call, const char* what) {
    std::atomic<bool> done{false};
    int result = 0;
    std::thread runner([&] {
        result = call();
        done.store(true);
    });
    if (!eventually([&] { return done.load(); }, limit)) {
        std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
        std::abort();
    }
    runner.join();
    return result;
}

// Lines of the call log that begin with prefix.
inline size_t countLines(const std::vector<std::string>& log, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : log) count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

// Each pop of the worker begins with one wait-free CorvaneEventsGetData and,
// once its wait brought a frame, looks once more for frames that came with
// it; so once 2k + 1 of them are logged the worker has published k frames
// (in a camera that delivers only on command, each frame pushed while the
// worker waits).
inline void waitUntilWorkerPublished(SimCti::Client& sim, size_t frames) {
    ASSERT_TRUE(eventually([&] {
        return countLines(sim.callLog("CorvaneEventsGetData"), "CorvaneEventsGetData EVT1 timeout=none") >=
               2 * frames + 1;
    })) << "the worker did not publish " << frames << " frame(s)";
}

}  // namespace ApiTest
