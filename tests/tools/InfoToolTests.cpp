// vantixcam-info run as a process on the simulated producer: what it lists,
// as text and as JSON, how it opens the device, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/TextLines.h"
#include "tests/tools/ToolRunner.h"

namespace ToolTest {
namespace {

// Runs the vantixcam-info tool as a separate process against a simulated GenTL producer and checks
// its exit code, both output streams and the calls it made into the producer. Each test goes
// through the fixture's info(), which steers the simulator by environment variables and has it
// write a call log to the fixture's folder. JSON output is parsed and searched by module and
// feature name, while text output is matched by substring. The call log has content only after a
// run, so callLog() must follow info().
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InfoTool : public ::testing::Test {
protected:
    // The environment is taken by value, so the log entry is added to a copy and a test's own
    // table stays unchanged.
    ToolRun info(const std::vector<std::string>& arguments, Environment environment = {}) {
        environment.emplace_back("SIMCTI_CALL_LOG_FILE", folder.file("calls.log"));
        return runTool(folder, arguments, environment, false, {}, toolPath("vantixcam-info"));
    }
    std::vector<std::string> callLog() const { return TestSupport::textLines(readFile(folder.file("calls.log"))); }

    // A feature of one module in the JSON report; null if absent.
    static nlohmann::json featureEntry(const nlohmann::json& report, const std::string& module,
                                       const std::string& name) {
        // A linear search that returns the first entry of that name. The module is part of the
        // path because a name can occur in several modules: Width is looked up under both camera
        // and stream.
        for (const auto& entry : report["modules"][module]["features"]) {
            if (entry["name"] == name) return entry;
        }
        return nullptr;
    }
    // Its value; null if absent.
    static nlohmann::json feature(const nlohmann::json& report, const std::string& module, const std::string& name) {
        return featureEntry(report, module, name).value("value", nlohmann::json());
    }

    // GoogleTest builds a new fixture for each test, so tests don't share this member, but several
    // info() calls within one test do.
    ScratchFolder folder;
};

TEST_F(InfoTool, ListsInterfacesDevicesAndFeaturesAsText) {
    const ToolRun run = info({});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // Matching is by substring: the trailing newline pins the end of a value, so 640 can't pass as
    // 6400, but neither the order of the lines nor the section they stand in is checked. The
    // payload is 640 * 480 = 307200 bytes at one byte per pixel.
    for (const char* line : {"  vendor: Simulated Vision\n", "interface 0: SimCtiInterface0\n",
                             "  display name: Simulated card slot 0\n", "  device 0: SimCtiDevice0\n",
                             "    serial number: SC-000001\n", "camera features (device SimCtiDevice0):\n",
                             "  Width = 640 (integer)\n", "  PixelFormat = Mono8 (enumeration)\n",
                             "  ExposureTime = 1000 (float)\n", "  DeviceVendorName = Simulated Vision (string)\n",
                             "card features (device SimCtiDevice0):\n", "  LineTermination = On (enumeration)\n",
                             "  StartCycle: command\n", "stream features (device SimCtiDevice0):\n",
                             "  PayloadSize = 307200 (integer)\n",
                             // A command has no value to read, and is no error.
                             "  TriggerSoftware: command\n",
                             "note: access, ranges and enumeration entries are not shown"}) {
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
}

TEST_F(InfoTool, JsonReportHoldsTheCurrentValues) {
    // The width differs from the 640 of the text test, so the expectations below show that values
    // are read from the device. The payload must follow it: 800 * 480 = 384000.
    const ToolRun run = info({"--json"}, {{"SIMCTI_WIDTH", "800"}, {"SIMCTI_BUFFER_HEIGHT", "1"}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["interfaces"].size(), 1u);
    EXPECT_EQ(report["interfaces"][0]["id"], "SimCtiInterface0");
    EXPECT_EQ(report["interfaces"][0]["devices"][0]["id"], "SimCtiDevice0");
    EXPECT_EQ(report["device"], "SimCtiDevice0");
    // Numbers as JSON numbers, texts as strings, commands without a value.
    EXPECT_EQ(feature(report, "camera", "Width"), 800);
    EXPECT_EQ(feature(report, "camera", "DeviceModelName"), "SimCam 640");
    EXPECT_EQ(feature(report, "camera", "PixelFormat"), "Mono8");
    EXPECT_EQ(feature(report, "card", "CycleMinimumPeriod"), 100.0);
    // The comparison above would also accept an integer 100, since the JSON library compares
    // numbers across types, so the float type needs its own check.
    EXPECT_TRUE(feature(report, "card", "CycleMinimumPeriod").is_number_float());
    EXPECT_EQ(feature(report, "stream", "PayloadSize"), 800 * 480);
    EXPECT_EQ(feature(report, "stream", "BufferHeight"), 480);
    // Comparing the whole object makes an additional "value" key fail the test; the order of keys
    // doesn't matter.
    EXPECT_EQ(featureEntry(report, "camera", "TriggerSoftware"),
              nlohmann::json({{"name", "TriggerSoftware"}, {"type", "command"}}));
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"Width", "integer"}, {"ExposureTime", "float"}, {"TriggerMode", "enumeration"},
             {"DeviceUserText", "string"}}) {
        EXPECT_EQ(featureEntry(report, "camera", name).value("type", ""), type) << name;
    }
    const auto& producer = report["producer"]["info"];
    EXPECT_TRUE(std::any_of(producer.begin(), producer.end(), [](const auto& entry) {
        return entry["name"] == "transport layer" && entry["value"] == "CXP";
    })) << producer;
}

TEST_F(InfoTool, OpensTheDeviceReadOnlyAndClosesEverything) {
    const ToolRun run = info({});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto log = callLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        // Flag 2 is GenTL's read-only device access. The space after it keeps a longer number such
        // as 20 from matching.
        return contains(line, "IFOpenDevice IF1 \"SimCtiDevice0\" flags=2 ");
    }));
    for (const char* close : {"DSClose DS1 = 0", "DevClose DEV1 = 0", "IFClose IF1 = 0", "TLClose TL1 = 0"}) {
        // These must match a whole log line, including the result 0, GenTL's success code. Their
        // order among each other is not checked.
        EXPECT_TRUE(std::find(log.begin(), log.end(), close) != log.end()) << close;
    }
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "GCCloseLib = 0");
}

TEST_F(InfoTool, DeviceWithoutCameraStillListsCardAndStream) {
    const ToolRun run = info({"--json"}, {{"SIMCTI_REMOTE_DEVICE", "0"}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto report = nlohmann::json::parse(run.out);
    // A missing "error" key yields the empty default and so fails here: the report has to give a
    // reason for the absent camera, although the exit code stays 0.
    EXPECT_NE(report["modules"]["camera"].value("error", ""), "");
    EXPECT_EQ(feature(report, "card", "LineTermination"), "On");
    EXPECT_EQ(feature(report, "stream", "Width"), 640);
}

TEST_F(InfoTool, ProducerFromTheEnvironment) {
    // The first variable selects "gige", and the second supplies the path for that choice. Finding
    // that path in the output shows which producer was used.
    const ToolRun run = info({"--producer-from-env"}, {{"CORVANE_DEFAULT_GENTL_PRODUCER", "gige"},
                                                       {"CORVANE_GIGE_GENTL64_CTI", toolPath("simcti.cti")}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "producer: " + toolPath("simcti.cti") + "\n")) << run.out;
}

TEST_F(InfoTool, FailuresAndCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        int exitCode;
        // Only a part of the expected error output, so text may follow it, as after the load
        // failure. Entries ending in a newline also pin the end of the message.
        std::string err;
    };
    // Exit code 1 stands for a producer that can't be determined or loaded, 2 for a command line
    // that is refused.
    const std::vector<Case> cases = {
        {{"--producer", "/no/such/producer.cti"}, {}, 1, "vantixcam-info: Cannot load /no/such/producer.cti"},
        {{"--producer-from-env"}, {{"CORVANE_DEFAULT_GENTL_PRODUCER", "bogus"}}, 1,
         "vantixcam-info: unknown CORVANE_DEFAULT_GENTL_PRODUCER: bogus"},
        {{"--bogus"}, {}, 2, "vantixcam-info: unknown argument \"--bogus\" (see --help)\n"},
        {{"--producer"}, {}, 2, "vantixcam-info: --producer needs a file name (see --help)\n"},
        {{"-p", "x.cti", "--producer-from-env"}, {}, 2,
         "vantixcam-info: --producer and --producer-from-env exclude each other (see --help)\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = info(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
        EXPECT_TRUE(contains(run.err, c.err)) << run.err;
        // Standard output must stay empty on failure, so a caller reading it never gets a partial
        // report.
        EXPECT_EQ(run.out, "") << c.err;
    }
}

TEST_F(InfoTool, HelpAndVersion) {
    const ToolRun help = info({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--producer", "--producer-from-env", "--json", "--version", "Exit status"}) {
        EXPECT_TRUE(contains(help.out, option)) << option;
    }
    const ToolRun version = info({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // VANTIX_VERSION must expand to a string literal, as it is joined with its neighbours at
    // compile time. The comparison is exact, so any additional output fails.
    EXPECT_EQ(version.out, "vantixcam-info " VANTIX_VERSION "\n");
}

}  // namespace
}  // namespace ToolTest
