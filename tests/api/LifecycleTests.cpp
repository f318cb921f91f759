// Building and destroying the live state, and calls out of order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gentl/TraceCatalogue.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

class Lifecycle : public OnEveryProducerForm {};

TEST_P(Lifecycle, DisposeWithoutLiveStateSucceedsAndCallsNothing) {
    for (int round = 0; round < 2; ++round) {
        const Printed printed = capture([] { return Corvane_Dispose(); });
        EXPECT_EQ(printed.result, 0);
        EXPECT_EQ(printed.output, "");
    }
    EXPECT_TRUE(sim->callLog().empty());
}

TEST_P(Lifecycle, EveryOtherExportNeedsALiveState) {
    char text[64] = "untouched";
    const std::vector<std::pair<std::string, std::function<int()>>> calls = {
        {"Corvane_CameraStart", [] { return Corvane_CameraStart(); }},
        {"Corvane_CameraStop", [] { return Corvane_CameraStop(); }},
        {"Corvane_SetTriggerSoftware", [&] { return Corvane_SetTriggerSoftware(text, 4); }},
        {"Corvane_SetExposureTime", [] { return Corvane_SetExposureTime(100.0); }},
        {"Corvane_SetConfigration", [] { return Corvane_SetConfigration("Width", "64"); }},
        {"Corvane_SetConfigration", [] { return Corvane_SetConfigration("Width", 64); }},
        {"Corvane_SetCardConfigration", [] { return Corvane_SetCardConfigration("Name", "x"); }},
        {"Corvane_SetCardConfigration", [] { return Corvane_SetCardConfigration("Name", 1); }},
        {"Corvane_GetConfigration", [&] { return Corvane_GetConfigration("Width", text); }},
    };
    // Also after a live state has come and gone.
    for (const bool afterDispose : {false, true}) {
        if (afterDispose) {
            init(0);
            ASSERT_EQ(Corvane_Dispose(), 0);
            sim->resetCallLog();
        }
        for (const auto& [name, call] : calls) {
            const Printed printed = capture(call);
            EXPECT_EQ(printed.result, -1) << name;
            EXPECT_EQ(printed.output, name + ": no live state (call Corvane_Init first)");
        }
        EXPECT_TRUE(sim->callLog().empty());
        EXPECT_STREQ(text, "untouched");
    }
}

// Both forms build the same live state, call for call: the producer, the
// first interface, its first device with control access, the camera's port,
// the first data stream with its queues flushed and its new-buffer event,
// four buffers of the payload size and their addresses, then the image size. Dispose of an idle
// live state closes it all again.
TEST_P(Lifecycle, BothInitFormsMakeExactlyTheseProducerCalls) {
    const std::string size = "size=" + std::to_string(smallFrameBytes);
    const std::vector<std::string> initCalls = {
        "GCInitLib = 0",
        "TLOpen -> TL1 = 0",
        "TLUpdateInterfaceList TL1 timeout=18446744073709551615 -> changed=1 = 0",
        "TLGetInterfaceID TL1 index=0 = 0",
        "TLOpenInterface TL1 \"SimCtiInterface0\" -> IF1 = 0",
        "IFUpdateDeviceList IF1 timeout=18446744073709551615 -> changed=1 = 0",
        "IFGetDeviceID IF1 index=0 = 0",
        "IFOpenDevice IF1 \"SimCtiDevice0\" flags=3 -> DEV1 = 0",
        "DevGetPort DEV1 -> PORT1 = 0",
        "DevGetDataStreamID DEV1 index=0 = 0",
        "DevOpenDataStream DEV1 \"SimCtiStream0\" -> DS1 = 0",
        "DSFlushQueue DS1 op=4 = 0",
        "GCRegisterEvent DS1 type=1 -> EVT1 = 0",
        "GenapiGetInteger DS1 \"PayloadSize\" = 0",
        "DSFlushQueue DS1 op=4 = 0",
        "EventFlush EVT1 = 0",
        "DSAllocAndAnnounceBuffer DS1 " + size + " -> BUF1 = 0",
        "DSAllocAndAnnounceBuffer DS1 " + size + " -> BUF2 = 0",
        "DSAllocAndAnnounceBuffer DS1 " + size + " -> BUF3 = 0",
        "DSAllocAndAnnounceBuffer DS1 " + size + " -> BUF4 = 0",
        "DSQueueBuffer DS1 BUF1 = 0",
        "DSQueueBuffer DS1 BUF2 = 0",
        "DSQueueBuffer DS1 BUF3 = 0",
        "DSQueueBuffer DS1 BUF4 = 0",
        // Each buffer's address, read once for all its frames.
        "DSGetBufferInfo DS1 BUF1 cmd=0 = 0",
        "DSGetBufferInfo DS1 BUF2 cmd=0 = 0",
        "DSGetBufferInfo DS1 BUF3 cmd=0 = 0",
        "DSGetBufferInfo DS1 BUF4 cmd=0 = 0",
        "GenapiGetInteger DS1 \"Width\" = 0",
        "GenapiGetString DS1 \"@!features =? BufferHeight\" = 0",
        "GenapiGetInteger DS1 \"Height\" = 0",
    };
    const std::vector<std::string> disposeCalls = {
        "DSGetParentDev DS1 -> DEV1 = 0", "DSClose DS1 = 0", "DevGetParentIF DEV1 -> IF1 = 0",
        "DevClose DEV1 = 0",             "IFClose IF1 = 0", "TLClose TL1 = 0",
        "GCCloseLib = 0",
    };
    const std::vector<std::function<int()>> forms = {[] { return Corvane_Init(0); },
                                                     [] { return Corvane_Init(0, 1); }};
    for (const auto& form : forms) {
        restartSim();
        const Printed printed = capture(form);
        ASSERT_EQ(printed.result, 0) << printed.output;
        EXPECT_EQ(sim->callLog(), initCalls);
        EXPECT_EQ(sim->counts().announced, 4);
        sim->resetCallLog();
        ASSERT_EQ(Corvane_Dispose(), 0);
        EXPECT_EQ(sim->callLog(), disposeCalls);
        EXPECT_EQ(sim->counts().openHandles, 0);
    }
}

TEST_P(Lifecycle, InitWhileALiveStateExistsIsRefusedAndChangesNothing) {
    init(0, 1);
    triggerOn("CycleControl");
    sim->resetCallLog();
    for (const auto& form : std::vector<std::function<int()>>{[] { return Corvane_Init(1); },
                                                              [] { return Corvane_Init(1, 0); }}) {
        const Printed printed = capture(form);
        EXPECT_EQ(printed.result, -1);
        EXPECT_EQ(printed.output, "Corvane_Init: a live state exists already (call Corvane_Dispose first)");
    }
    EXPECT_TRUE(sim->callLog().empty());
    // Still commanding frames, with the card's cycle start.
    ASSERT_EQ(Corvane_CameraStart(), 0);
    char frame[smallFrameBytes];
    EXPECT_EQ(Corvane_SetTriggerSoftware(frame, sizeof frame), 0);
    EXPECT_EQ(countLines(sim->callLog(), "GenapiExecuteCommand DEV1 \"StartCycle\" = 0"), 1u);
}

TEST_P(Lifecycle, FailedInitKeepsTheModesOfTheLastSuccessfulOne) {
    init(0, 1);
    ASSERT_EQ(Corvane_Dispose(), 0);
    restartSim();
    Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", "gige ");
    const Printed failed = capture([] { return Corvane_Init(1, 0); });
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.output, "unknown CORVANE_DEFAULT_GENTL_PRODUCER: gige ");
    chooseSimulatedProducer();
    // The one-argument form keeps useStartCycle 1 from the first call.
    const Printed printed = capture([] { return Corvane_Init(0); });
    ASSERT_EQ(printed.result, 0) << printed.output;
    triggerOn("CycleControl");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    sim->resetCallLog();
    char frame[smallFrameBytes];
    EXPECT_EQ(Corvane_SetTriggerSoftware(frame, sizeof frame), 0);
    const auto log = sim->callLog();
    EXPECT_EQ(countLines(log, "GenapiExecuteCommand DEV1 \"StartCycle\" = 0"), 1u);
    EXPECT_EQ(countLines(log, "GenapiExecuteCommand PORT1 \"TriggerSoftware\""), 0u);
}

// Each producer call that Corvane_Init makes, failed in turn: Init reports
// it, nothing stays open, and the next Init succeeds.
TEST_P(Lifecycle, AFailureAtEveryInitCallLeavesNothingOpen) {
    init(0);
    const std::vector<std::string> calls = sim->callLog();
    ASSERT_EQ(Corvane_Dispose(), 0);
    ASSERT_FALSE(calls.empty());

    std::map<std::string, int> seen;
    for (const std::string& line : calls) {
        const std::string entry = line.substr(0, line.find(' '));
        const int occurrence = ++seen[entry];
        SCOPED_TRACE(line);
        const bool genapi = entry.rfind("Genapi", 0) == 0;
        sim->command("fail " + entry + " " + std::to_string(occurrence) + " " +
                     (genapi ? "-10100" : "-1001") + " injected failure");
        const Printed failed = capture([] { return Corvane_Init(0); });
        EXPECT_EQ(failed.result, -1);
        EXPECT_FALSE(failed.output.empty());
        EXPECT_NE(failed.output.back(), '\n');
        EXPECT_EQ(sim->counts().openHandles, 0);
        sim->command("fail clear");
        const Printed again = capture([] { return Corvane_Init(0); });
        ASSERT_EQ(again.result, 0) << again.output;
        ASSERT_EQ(Corvane_Dispose(), 0);
        EXPECT_EQ(sim->counts().openHandles, 0);
    }
}

// A producer that answers success but gives no handle: Init names the call
// instead of failing later with an obscure code, and nothing stays open.
TEST_P(Lifecycle, ASuccessWithANullHandleIsAnError) {
    for (const char* call : {"TLOpen", "TLOpenInterface", "IFOpenDevice", "DevGetPort", "DevOpenDataStream",
                             "GCRegisterEvent", "DSAllocAndAnnounceBuffer"}) {
        SCOPED_TRACE(call);
        sim->command(std::string("fail ") + call + " 1 0");
        const Printed failed = capture([] { return Corvane_Init(0); });
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(failed.output,
                  std::string("GenTL error -1006, ") + call + " answered success but gave a null handle");
        EXPECT_EQ(sim->counts().openHandles, 0);
        init(0);
        ASSERT_EQ(Corvane_Dispose(), 0);
    }
}

// A producer that answers success without a payload size: Init refuses the
// stream instead of making buffers that cannot hold a frame.
TEST_P(Lifecycle, AStreamWithoutAPayloadSizeIsRefused) {
    sim->command("fail GenapiGetInteger:PayloadSize 1 0");
    const Printed failed = capture([] { return Corvane_Init(0); });
    EXPECT_EQ(failed.result, -1);
    EXPECT_NE(failed.output.find("the data stream reports a PayloadSize of 0"), std::string::npos) << failed.output;
    EXPECT_EQ(sim->counts().openHandles, 0);
    init(0);
    ASSERT_EQ(Corvane_Dispose(), 0);
}

struct TeardownFault {
    const char* name;
    std::vector<const char*> failing;  // fail targets, each failing its next call once
    bool started;
    const char* reported;  // part of the message Dispose reports
};

class TeardownFaults : public CasesOnEveryProducerForm<TeardownFault> {};

// Dispose runs every teardown step whatever fails, reports the first failure
// and leaves no live state behind; nothing reaches the producer after its close.
TEST_P(TeardownFaults, DisposeCompletesEveryStepAndReportsTheFirstFailure) {
    const TeardownFault& fault = testCase();
    init(1);
    if (fault.started) {
        ASSERT_EQ(Corvane_CameraStart(), 0);
    }
    for (const char* target : fault.failing) {
        const bool genapi = std::string(target).rfind("Genapi", 0) == 0;
        sim->command(std::string("fail ") + target + " 1 " + (genapi ? "-10100" : "-1001") + " injected " +
                     target + " failure");
    }
    sim->resetCallLog();
    const Printed printed = capture([] { return Corvane_Dispose(); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_NE(printed.output.find(fault.reported), std::string::npos) << printed.output;
    const auto log = sim->callLog();
    EXPECT_EQ(countLines(log, "TLClose"), 1u);
    EXPECT_EQ(log.back().rfind("GCCloseLib", 0), 0u) << "the producer is closed last, whatever failed";
    EXPECT_EQ(capture([] { return Corvane_CameraStop(); }).output,
              "Corvane_CameraStop: no live state (call Corvane_Init first)");
    init(1);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, TeardownFaults,
    testing::Combine(testing::Values(
        // The stop inside Dispose drops its own failure; the teardown's second
        // attempt is the one that counts.
        TeardownFault{"CameraStop",
                      {"GenapiExecuteCommand:AcquisitionStop", "GenapiExecuteCommand:AcquisitionStop"},
                      true,
                      "GenTL error -10100"},
        TeardownFault{"DataStreamClose", {"DSClose"}, false, "injected DSClose failure"},
        TeardownFault{"DeviceClose", {"DevClose"}, false, "injected DevClose failure"},
        TeardownFault{"InterfaceClose", {"IFClose"}, false, "injected IFClose failure"},
        TeardownFault{"TransportLayerClose", {"TLClose"}, false, "injected TLClose failure"},
        TeardownFault{"ProducerClose", {"GCCloseLib"}, false, "injected GCCloseLib failure"},
        TeardownFault{"TwoSteps", {"DevClose", "GCCloseLib"}, false, "injected DevClose failure"}),
                     everyProducerForm()),
    caseAndFormName<TeardownFault>);

// A producer file cut short (an unfinished copy) fails Init with the reason;
// the host goes on, and the whole file is taken again.
TEST_P(Lifecycle, AProducerFileCutShortFailsInitWithTheReason) {
    std::ifstream original(SimCti::defaultPath(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    // A file of this case's own: the cases of each producer form run at once.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    const std::string path = Platform::executableDirectory() + "/api-cut-short-" + name + ".cti";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", path.c_str());
    const Printed failed = capture([] { return Corvane_Init(0); });
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.output.rfind("Cannot load " + path + ": the file is cut short: ", 0), 0u) << failed.output;
    std::remove(path.c_str());
    chooseSimulatedProducer();
    init(0);
    EXPECT_EQ(Corvane_Dispose(), 0);
}

TEST_P(Lifecycle, FrameTimeoutSettingIsCheckedBeforeAnythingIsLoaded) {
    for (const char* invalid : {"", "abc", "-1", "+5", " 5", "5 ", "12ms", "1.5", "1e3"}) {
        SCOPED_TRACE(std::string("value \"") + invalid + "\"");
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", invalid);
        const Printed printed = capture([] { return Corvane_Init(0); });
        EXPECT_EQ(printed.result, -1);
        EXPECT_EQ(printed.output.rfind(std::string("invalid CORVANE_FRAME_TIMEOUT_MS \"") + invalid + "\"", 0), 0u)
            << printed.output;
        EXPECT_TRUE(sim->callLog().empty());
    }
    // Any whole number, however large: the wait is then the longest bounded one.
    for (const char* valid : {"0", "250", "4294967295", "4294967296", "99999999999999999999999"}) {
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", valid);
        init(1);
        ASSERT_EQ(Corvane_Dispose(), 0);
    }
}

// Nothing reaches the producer after its GCCloseLib, whichever way the live
// state ends, and the sequencer's cancel (one trace) comes before the closes.
struct EndCase {
    const char* name;
    const char* failure;  // a fail command, or null
    bool initFails;       // the failure ends Corvane_Init; otherwise Dispose ends an acquisition
    // Cancel traces: the teardown's one, and for an Init also the one of
    // the open (the new-buffer event is registered in configuration mode).
    size_t cancels;
};

class LiveStateEnd : public CasesOnEveryProducerForm<EndCase> {};

TEST_P(LiveStateEnd, NothingReachesTheProducerAfterItsClose) {
    const EndCase& c = testCase();
    if (!c.initFails) {
        init(1);
        ASSERT_EQ(Corvane_CameraStart(), 0);
        sim->command("push");
        EXPECT_GT(takeVerifiedFrame(), 0u);
    }
    if (c.failure != nullptr) sim->command(std::string("fail ") + c.failure + " injected failure");
    sim->command("traces reset");
    sim->command("log traces");
    sim->resetCallLog();
    if (c.initFails) {
        EXPECT_EQ(capture([] { return Corvane_Init(1); }).result, -1);
    } else {
        const Printed printed = capture([] { return Corvane_Dispose(); });
        EXPECT_EQ(printed.result, c.failure == nullptr ? 0 : -1) << printed.output;
    }
    EXPECT_EQ(sim->counts().outsideCalls, 0) << testing::PrintToString(sim->fullCallLog());
    const std::string traces = sim->command("traces");
    size_t cancels = 0;
    for (size_t at = traces.find("EventSequencer: cancel("); at != std::string::npos;
         at = traces.find("EventSequencer: cancel(", at + 1)) {
        ++cancels;
    }
    EXPECT_EQ(cancels, c.cancels) << traces;
    // The cancel's trace comes before the data stream is closed.
    char cancelTrace[64];
    std::snprintf(cancelTrace, sizeof cancelTrace, "GrabberTrace D 0x%llx",
                  static_cast<unsigned long long>(Corvane::Traces::SequencerCancel::id));
    const auto log = sim->fullCallLog();
    size_t cancelAt = log.size();
    size_t closeAt = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(cancelTrace, 0) == 0 && cancelAt == log.size()) cancelAt = i;
        if (log[i].rfind("DSClose ", 0) == 0 && closeAt == log.size()) closeAt = i;
    }
    EXPECT_LT(cancelAt, closeAt) << testing::PrintToString(log);
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, LiveStateEnd,
    testing::Combine(testing::Values(EndCase{"DisposeAfterAcquisition", nullptr, false, 1},
                                     EndCase{"DisposeWithAFailingClose", "GCCloseLib 1 -1001", false, 1},
                                     EndCase{"FailedInit", "DSGetBufferInfo:0 1 -1001", true, 2}),
                     everyProducerForm()),
    caseAndFormName<EndCase>);

INSTANTIATE_TEST_SUITE_P(ProducerForms, Lifecycle, everyProducerForm(), formTestName);

}  // namespace
}  // namespace ApiTest
