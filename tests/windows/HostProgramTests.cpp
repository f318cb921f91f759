// A host as one is written on Windows: it loads vantixcam.dll with
// LoadLibraryA and reaches the twelve functions through GetProcAddress by the
// names an MSVC-built host uses, then drives the simulated producer with them.
#include "platform/WindowsHeaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ToolSupport.h"
#include "sim/SimClient.h"
#include "tests/windows/DecoratedExports.h"
#include "sim/SimFrame.h"

namespace {

// Drives vantixcam.dll through its exports and checks return values, frames and the simulated
// producer's own record of the calls. HostProgram prepares the environment, loads the DLL and
// resolves the exports before a test; afterwards it disposes, checks for open producer handles and
// frees the DLL. The parameterized fixtures build on it and run one test body per table row. A
// test calls an Init before it sets features or starts acquisition, and reads the frame size
// before it takes a frame. HostCycles works without the fixture and repeats Init and Dispose on
// one loaded DLL.
const std::string folder = Platform::executableDirectory();
// Must stay below folder: namespace-scope objects of one file are initialized in the order of
// their definitions.
const std::string simulatedProducer = folder + "\\simcti.cti";

using WindowsHost::Exports;

class HostProgram : public testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableA("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
        SetEnvironmentVariableA("CORVANE_COAXPRESS_GENTL64_CTI", simulatedProducer.c_str());
        // A hang guard only: a lost frame fails the call instead of waiting forever.
        SetEnvironmentVariableA("CORVANE_FRAME_TIMEOUT_MS", "60000");
        library_ = LoadLibraryA((folder + "\\vantixcam.dll").c_str());
        ASSERT_NE(library_, nullptr) << "LoadLibraryA(vantixcam.dll) failed with error " << GetLastError();
        // The optional stays empty when the load above fails. TearDown still runs then, and tests
        // api_ before it calls dispose.
        api_.emplace(library_);
        ASSERT_TRUE(api_->complete()) << "an export is missing under its decorated name";
        sim_.reset();
    }

    void TearDown() override {
        if (api_ && api_->complete()) {
            // Expected to return 0 even when the test never called Init or its Init failed.
            EXPECT_EQ(api_->dispose(), 0);
        }
        // Counted after dispose, which has to close the handles, and before the DLL is freed.
        EXPECT_EQ(sim_.counts().openHandles, 0) << "a producer handle was left open";
        if (library_ != nullptr) FreeLibrary(library_);
    }

    std::string feature(const char* name) {
        // The export is given no buffer length, so the buffer has to be large enough for the
        // value. The zeros make the result an empty text if nothing is written.
        std::vector<char> value(4096, '\0');
        EXPECT_EQ(api_->getConfigration(name, value.data()), 0) << name;
        return value.data();
    }

    // Takes one frame through the export and returns its number, or 0 with a
    // test failure when it is not intact.
    uint64_t takeFrame() {
        // A fresh zeroed buffer per call, so that bytes of an earlier frame cannot pass for a new
        // one. Its size is 0 until readFrameSize has run.
        std::vector<unsigned char> frame(frameBytes_, 0);
        if (api_->setTriggerSoftware(frame.data(), static_cast<long long>(frame.size())) != 0) {
            ADD_FAILURE() << "Corvane_SetTriggerSoftware failed";
            return 0;
        }
        std::string why;
        std::optional<uint64_t> number = SimCti::verifyFrame(frame.data(), frame.size(), &why);
        if (!number) ADD_FAILURE() << why;
        // The callers require a number above 0 or above the previous one, so 0 fails their check
        // as well.
        return number.value_or(0);
    }

    // Counts one byte per pixel: a Width of 320 and a Height of 240 would give 76,800. Needs an
    // Init first, and must run again if the size changes.
    void readFrameSize() { frameBytes_ = std::stoull(feature("Width")) * std::stoull(feature("Height")); }

    HMODULE library_ = nullptr;
    std::optional<Exports> api_;
    // Constructed before SetUp loads the DLL and destroyed after TearDown has freed it, so it can
    // be asked for counts throughout a test.
    SimCti::Client sim_{simulatedProducer};
    size_t frameBytes_ = 0;
};

TEST_F(HostProgram, ExportsAreReachableOnlyUnderTheirDecoratedNames) {
    // The third name is Corvane_Init(int) as the Itanium C++ ABI mangles it, 12 being the length
    // of the function's name.
    for (const char* plain : {"Corvane_Init", "Corvane_Dispose", "_Z12Corvane_Initi", "DllMain"}) {
        EXPECT_EQ(GetProcAddress(library_, plain), nullptr) << plain;
    }
}

// One way of getting frames: the Init arguments, the trigger features to set, and the command
// expected for each frame. A null triggerSource leaves that feature unset.
struct AcquisitionCase {
    const char* name;
    int passive;
    int useStartCycle;
    const char* triggerMode;
    const char* triggerSource;
    const char* commandLine;  // the call log line of the command per frame; null: none
};

// GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const AcquisitionCase& value, std::ostream* out) { *out << value.name; }

class HostAcquisition : public HostProgram, public testing::WithParamInterface<AcquisitionCase> {};

TEST_P(HostAcquisition, HandsOverIntactFramesInOrder) {
    const AcquisitionCase& mode = GetParam();
    ASSERT_EQ(api_->initWithCycle(mode.passive, mode.useStartCycle), 0);
    readFrameSize();
    ASSERT_GE(frameBytes_, SimCti::minimumFrameBytes);
    ASSERT_EQ(api_->setConfigration("TriggerMode", mode.triggerMode), 0);
    if (mode.triggerSource != nullptr) {
        ASSERT_EQ(api_->setConfigration("TriggerSource", mode.triggerSource), 0);
    }
    ASSERT_EQ(api_->setExposureTime(500.0), 0);
    // Cleared after the setup, so that the commands counted below come from the start, the frames
    // and the stop alone.
    sim_.resetCallLog();

    ASSERT_EQ(api_->cameraStart(), 0);
    constexpr int frames = 5;
    uint64_t previous = 0;
    for (int i = 0; i < frames; ++i) {
        const uint64_t number = takeFrame();
        // Numbers must rise but may skip: 1, 2, 4 passes, while a repeated frame fails.
        ASSERT_GT(number, previous) << "frame " << i << " is not newer than the one before";
        previous = number;
    }
    EXPECT_EQ(api_->cameraStop(), 0);

    int commands = 0;
    for (const std::string& line : sim_.callLog("GenapiExecuteCommand")) {
        // The whole line is compared, port and result included. A trigger sent to the wrong port,
        // or one that failed, therefore falls into the branch below; commands that name neither
        // Trigger nor StartCycle are ignored.
        if (mode.commandLine != nullptr && line == mode.commandLine) {
            ++commands;
        } else if (line.find("Trigger") != std::string::npos || line.find("StartCycle") != std::string::npos) {
            ADD_FAILURE() << "unexpected frame command: " << line;
        }
    }
    // Exactly one command per frame, so 5, or none at all for the free-running case.
    EXPECT_EQ(commands, mode.commandLine != nullptr ? frames : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HostAcquisition,
    testing::Values(
        AcquisitionCase{"SoftwareTrigger", 0, 0, "On", "Software",
                        "GenapiExecuteCommand PORT1 \"TriggerSoftware\" = 0"},
        AcquisitionCase{"CardStartCycle", 0, 1, "On", "CycleControl",
                        "GenapiExecuteCommand DEV1 \"StartCycle\" = 0"},
        AcquisitionCase{"PassiveFreeRun", 1, 0, "Off", nullptr, nullptr}),
    [](const testing::TestParamInfo<AcquisitionCase>& test) { return std::string(test.param.name); });

TEST_F(HostProgram, StopEndsTheWorkerWhileItWaitsForAFrame) {
    ASSERT_EQ(api_->init(0), 0);
    // Triggered and never triggered: the worker can only wait.
    ASSERT_EQ(api_->setConfigration("TriggerMode", "On"), 0);
    ASSERT_EQ(api_->cameraStart(), 0);
    // The loop below ends at the first waiter or after 60 seconds; the assertion after it tells
    // the two apart.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sim_.counts().waiters == 0 && std::chrono::steady_clock::now() < giveUp) Sleep(1);
    ASSERT_EQ(sim_.counts().waiters, 1) << "the worker never waited in the producer";

    EXPECT_EQ(api_->cameraStop(), 0);
    // Checked at once, without polling: cameraStop may return only when the worker has left its
    // wait.
    EXPECT_EQ(sim_.counts().waiters, 0);
    // Acquisition can start again after the stop.
    ASSERT_EQ(api_->setConfigration("TriggerMode", "Off"), 0);
    ASSERT_EQ(api_->cameraStart(), 0);
    readFrameSize();
    EXPECT_GT(takeFrame(), 0u);
    EXPECT_EQ(api_->cameraStop(), 0);
}

TEST_F(HostProgram, IntegerAndTextFeaturesReachCameraAndCard) {
    ASSERT_EQ(api_->init(1), 0);
    // Drops whatever Init wrote, since the list at the end must match exactly.
    sim_.resetCallLog();
    EXPECT_EQ(api_->setConfigrationInteger("Width", 320), 0);
    EXPECT_EQ(feature("Width"), "320");
    EXPECT_EQ(api_->setCardConfigration("LineTermination", "Off"), 0);
    EXPECT_EQ(api_->setCardConfigrationInteger("CycleMinimumPeriod", 2000), 0);
    // Out of the card's range: refused by the producer, reported once.
    testing::internal::CaptureStdout();
    EXPECT_EQ(api_->setCardConfigrationInteger("CycleMinimumPeriod", -7), -1);
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    const std::vector<std::string> writes = sim_.callLog("GenapiSetString");
    // Integers reach the producer as text, through the same call as text features. The refused
    // write is logged too, with the producer's error, and a repeated or reordered write would fail
    // the comparison.
    const std::vector<std::string> expected = {
        "GenapiSetString PORT1 \"Width\" \"320\" = 0",
        "GenapiSetString DEV1 \"LineTermination\" \"Off\" = 0",
        "GenapiSetString DEV1 \"CycleMinimumPeriod\" \"2000\" = 0",
        "GenapiSetString DEV1 \"CycleMinimumPeriod\" \"-7\" = -10100",
    };
    EXPECT_EQ(writes, expected);
}

struct FailedInitCase {
    const char* name;
    const char* producerChoice;  // CORVANE_DEFAULT_GENTL_PRODUCER; null: unset
    std::string producerPath;
    std::string messageStart;
};

void PrintTo(const FailedInitCase& value, std::ostream* out) { *out << value.name; }

class HostFailedInit : public HostProgram, public testing::WithParamInterface<FailedInitCase> {};

TEST_P(HostFailedInit, PrintsTheReasonAndReturnsMinusOne) {
    const FailedInitCase& failure = GetParam();
    // The DLL is already loaded here, so the test relies on Init reading these variables itself. A
    // null value removes the variable.
    SetEnvironmentVariableA("CORVANE_DEFAULT_GENTL_PRODUCER", failure.producerChoice);
    SetEnvironmentVariableA("CORVANE_COAXPRESS_GENTL64_CTI", failure.producerPath.c_str());
    testing::internal::CaptureStdout();
    const int result = api_->init(0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    // rfind with position 0 tests whether the text starts with messageStart; what follows it is
    // left open.
    EXPECT_EQ(printed.rfind(failure.messageStart, 0), 0u) << printed;
    EXPECT_EQ(printed.find('\n'), std::string::npos) << "the message ends with a line end: " << printed;
    // Reading the captured text ended the first capture, so the message of cameraStart needs one
    // of its own.
    testing::internal::CaptureStdout();
    EXPECT_EQ(api_->cameraStart(), -1) << "acquisition started without a live state";
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
}

// The last row names a producer that does load, so that only the unknown choice can make Init
// fail.
INSTANTIATE_TEST_SUITE_P(
    Windows, HostFailedInit,
    testing::Values(FailedInitCase{"ProducerFileMissing", nullptr, folder + "\\no-such-producer.cti",
                                   "Cannot load " + folder + "\\no-such-producer.cti"},
                    FailedInitCase{"ProducerIsNotALibrary", nullptr, folder + "\\windows-not-a-library.cti",
                                   "Cannot load " + folder + "\\windows-not-a-library.cti"},
                    FailedInitCase{"ProducerLacksACalledName", nullptr, folder + "\\gentl_scripted_nolasterror.cti",
                                   "Missing symbol GenapiGetLastError in " + folder +
                                       "\\gentl_scripted_nolasterror.cti"},
                    FailedInitCase{"UnknownProducerChoice", "usb", simulatedProducer,
                                   "unknown CORVANE_DEFAULT_GENTL_PRODUCER: usb"}),
    [](const testing::TestParamInfo<FailedInitCase>& test) { return std::string(test.param.name); });

// The simulated producer's settings set as a Windows host sets them: in the
// process environment, which the C run-time's copy (getenv) does not follow.
struct ProducerSettingCase {
    const char* name;
    const char* variable;
    const char* value;
    // Also decides how seenAs is read: 0 compares it with Width, another value looks for it in the
    // printed message.
    int initResult;
    const char* seenAs;  // the feature Width after Init, or a text of Init's message
};

void PrintTo(const ProducerSettingCase& value, std::ostream* out) { *out << value.name; }

class HostProducerSetting : public HostProgram, public testing::WithParamInterface<ProducerSettingCase> {
protected:
    void TearDown() override {
        // The variable belongs to the whole process and would otherwise reach the tests that run
        // after this one.
        SetEnvironmentVariableA(GetParam().variable, nullptr);
        HostProgram::TearDown();
    }
};

TEST_P(HostProducerSetting, ReachesTheProducerFromTheProcessEnvironment) {
    const ProducerSettingCase& setting = GetParam();
    ASSERT_NE(SetEnvironmentVariableA(setting.variable, setting.value), FALSE);
    // Proves the value is only in the process environment, so a producer that read it with getenv
    // would miss it and fail the test.
    ASSERT_EQ(std::getenv(setting.variable), nullptr) << "the C run-time's copy sees the value too";
    testing::internal::CaptureStdout();
    const int result = api_->init(0);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, setting.initResult) << printed;
    if (result == 0) {
        EXPECT_EQ(feature("Width"), setting.seenAs);
    } else {
        EXPECT_NE(printed.find(setting.seenAs), std::string::npos) << printed;
    }
}

// The valid row expects Width to read 320 after Init; the invalid one expects -1 and a message
// quoting the variable with its value 7.
INSTANTIATE_TEST_SUITE_P(
    Windows, HostProducerSetting,
    testing::Values(ProducerSettingCase{"ValidValue", "SIMCTI_WIDTH", "320", 0, "320"},
                    ProducerSettingCase{"InvalidValue", "SIMCTI_WIDTH", "7", -1, "SIMCTI_WIDTH=\"7\""}),
    [](const testing::TestParamInfo<ProducerSettingCase>& test) { return std::string(test.param.name); });

// Thread-local-storage slots still free in this process (1,088 in all).
int freeTlsSlots() {
    // Takes slots until none is left, counts them and gives them all back. Meanwhile a TlsAlloc on
    // another thread would fail, so it is called between cycles, after Dispose.
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) taken.push_back(slot);
    for (DWORD slot : taken) TlsFree(slot);
    return static_cast<int>(taken.size());
}

// Nothing else holds the producer here: each Init loads it and each Dispose
// unloads it, unless it keeps itself loaded. A load that takes a slot and an
// unload that does not give it back would end the process after about a
// thousand cycles.
TEST(HostCycles, ManyInitDisposeCyclesInOneProcessKeepEveryResource) {
    SetEnvironmentVariableA("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
    SetEnvironmentVariableA("CORVANE_COAXPRESS_GENTL64_CTI", simulatedProducer.c_str());
    HMODULE library = LoadLibraryA((folder + "\\vantixcam.dll").c_str());
    ASSERT_NE(library, nullptr) << "LoadLibraryA(vantixcam.dll) failed with error " << GetLastError();
    const Exports api(library);
    ASSERT_TRUE(api.complete());
    // The first cycle may take what is taken once per process.
    ASSERT_EQ(api.init(0), 0);
    ASSERT_EQ(api.dispose(), 0);
    // The baseline is taken after one full cycle, so slots taken once per process do not count as
    // lost.
    const int slotsAfterFirstCycle = freeTlsSlots();
    // More cycles than the process has slots, so losing one each time could not go unnoticed. The
    // check at cycle 100 would already find 99 missing.
    constexpr int cycles = 1500;
    for (int cycle = 2; cycle <= cycles; ++cycle) {
        ASSERT_EQ(api.init(0), 0) << "Init of cycle " << cycle;
        ASSERT_EQ(api.dispose(), 0) << "Dispose of cycle " << cycle;
        if (cycle % 100 == 0) {
            ASSERT_EQ(freeTlsSlots(), slotsAfterFirstCycle)
                << "thread-local-storage slots lost by cycle " << cycle;
        }
    }
    FreeLibrary(library);
}

}  // namespace
