// vantixcam-info run as a process on the simulated producer: what it lists,
// as text and as JSON, how it opens the device, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/TextLines.h"
#include "tests/tools/ToolRunner.h"
#include "tools/PixelFormats.h"

namespace ToolTest {
namespace {

// Each test starts the tool through the fixture's info() and judges the finished process by its
// exit code, standard output and standard error. Settings for the simulated producer travel as
// environment variables, so a test changes the camera without touching the tool's arguments. Text
// output is searched for expected pieces, while JSON output is parsed and its features looked up
// by name through nested categories. The producer's log of calls goes to a file in the fixture's
// scratch folder, and callLog() is meaningful only after info() has returned.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InfoTool : public ::testing::Test {
protected:
    // The environment is taken by value, so adding the log variable leaves the caller's copy
    // unchanged and one const Environment can serve several runs in a test.
    ToolRun info(const std::vector<std::string>& arguments, Environment environment = {}) {
        environment.emplace_back("SIMCTI_CALL_LOG_FILE", folder.file("calls.log"));
        return runTool(folder, arguments, environment, false, {}, toolPath("vantixcam-info"));
    }
    std::vector<std::string> callLog() const { return TestSupport::textLines(readFile(folder.file("calls.log"))); }

    // A feature of one module in the JSON report, at any depth of its
    // categories; null if absent.
    static nlohmann::json featureEntry(const nlohmann::json& report, const std::string& module,
                                       const std::string& name) {
        // The report is const, and nlohmann's const operator[] needs the key to exist, so the
        // module itself must be in the report; only the feature may be absent.
        return findIn(report["modules"][module]["features"], name);
    }
    // Searches depth first in listed order and returns the first match. An entry's own name is
    // compared before its children, so a category can be found by name too.
    static nlohmann::json findIn(const nlohmann::json& features, const std::string& name) {
        for (const auto& entry : features) {
            if (entry["name"] == name) return entry;
            if (entry.contains("features")) {
                // A null from one category only means the name is not below it, so the loop goes
                // on to the next sibling instead of returning.
                if (auto found = findIn(entry["features"], name); !found.is_null()) return found;
            }
        }
        return nullptr;
    }
    // Its value; null if absent.
    static nlohmann::json feature(const nlohmann::json& report, const std::string& module, const std::string& name) {
        return featureEntry(report, module, name).value("value", nlohmann::json());
    }

    // Belongs to the fixture so that the log written during a run is still there when callLog()
    // reads it. googletest builds a new fixture object for each test, so tests do not share it.
    ScratchFolder folder;
};

TEST_F(InfoTool, ListsInterfacesDevicesAndFeatureTreesAsText) {
    const ToolRun run = info({});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // Pieces are looked for anywhere in the output, so their order is not checked. A piece ending
    // in a line break also fixes how its line ends; those without one stop where further text
    // follows. PayloadSize is 640 * 480 pixels at one byte each in Mono8, which gives 307200.
    for (const char* line :
         {"producer: " /* path */, " (the simulated producer: no --producer and no CORVANE_*_CTI set)\n",
          "  vendor: Simulated Vision\n", "interface 0: SimCtiInterface0\n", "  display name: Simulated card slot 0\n",
          "  device 0: SimCtiDevice0\n", "    serial number: SC-000001\n",
          "camera features (device SimCtiDevice0), from the node map Local:SimCtiCamera.xml;",
          "  Width: integer, read-write = 640 [16 to 16384]\n",
          "  ExposureTime: float, read-write = 1000 us [10 to 1e+06]\n",
          "  DeviceVendorName: string, read-only = Simulated Vision\n",
          "  DeviceUserText: string, read-write =  [up to 4096 characters]\n",
          // A command has no value to read, and is no error.
          "  TriggerSoftware: command, write-only\n",
          "card features (device SimCtiDevice0), from the node map Local:SimCtiDevice.xml;",
          "  LineTermination: enumeration, read-write = On {Off, On}\n", "  StartCycle: command, write-only\n",
          "stream features (device SimCtiDevice0), from the node map Local:SimCtiStream.xml;",
          "  PayloadSize: integer, read-only = 307200\n"}) {
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
    // An enumeration's entries in the node map's order: every format the
    // simulated camera offers.
    std::string pixelFormat = "  PixelFormat: enumeration, read-write = Mono8 {";
    // The last format is recognised by its address, which works because the loop variable is a
    // reference into the array; a copy would have another address and the closing brace would not
    // be added. Two formats A and B would give "A, B}" and a line break.
    for (const auto& format : PixelFormats::all) pixelFormat += std::string(format.name) + (&format == &PixelFormats::all.back() ? "}\n" : ", ");
    EXPECT_TRUE(contains(run.out, pixelFormat)) << pixelFormat << "\n" << run.out;
    // The registers behind the features are not features.
    EXPECT_FALSE(contains(run.out, "Reg:")) << run.out;
    EXPECT_FALSE(contains(run.out, "note:")) << run.out;
}

TEST_F(InfoTool, JsonReportHoldsTheTreesWithCurrentValuesAndLimits) {
    // The width of 800 differs from the default 640, so the checks below show that values are read
    // from the running camera. BufferHeight still reads 480 with SIMCTI_BUFFER_HEIGHT at "1", so
    // that variable is not the height itself.
    const ToolRun run = info({"--json"}, {{"SIMCTI_WIDTH", "800"}, {"SIMCTI_BUFFER_HEIGHT", "1"}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // parse() throws on anything but one complete JSON document, so stray text on standard output
    // fails the test here.
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["interfaces"].size(), 1u);
    EXPECT_EQ(report["interfaces"][0]["id"], "SimCtiInterface0");
    EXPECT_EQ(report["interfaces"][0]["devices"][0]["id"], "SimCtiDevice0");
    EXPECT_EQ(report["device"], "SimCtiDevice0");
    // rfind with start position 0 can match only at the beginning, which makes this a "starts
    // with" check.
    EXPECT_EQ(report["modules"]["camera"]["nodeMap"].get<std::string>().rfind("Local:SimCtiCamera.xml;", 0), 0u);
    // Numbers as JSON numbers, texts as strings, commands without a value.
    EXPECT_EQ(feature(report, "camera", "Width"), 800);
    EXPECT_EQ(feature(report, "camera", "DeviceModelName"), "SimCam 640");
    EXPECT_EQ(feature(report, "camera", "PixelFormat"), "Mono8");
    EXPECT_EQ(feature(report, "card", "CycleMinimumPeriod"), 100.0);
    // nlohmann compares numbers by value, so the integer 100 would also equal 100.0 above. This
    // line is what requires the value to be written as a float.
    EXPECT_TRUE(feature(report, "card", "CycleMinimumPeriod").is_number_float());
    // The payload follows the width set for this run: 800 * 480 at one byte per pixel is 384000,
    // not the default 307200.
    EXPECT_EQ(feature(report, "stream", "PayloadSize"), 800 * 480);
    EXPECT_EQ(feature(report, "stream", "BufferHeight"), 480);
    // The whole entry is compared, so an additional key, such as a value or an error, would fail
    // the test.
    EXPECT_EQ(featureEntry(report, "camera", "TriggerSoftware"),
              nlohmann::json({{"name", "TriggerSoftware"}, {"type", "command"}, {"access", "write-only"},
                              {"visibility", "beginner"}}));
    const auto width = featureEntry(report, "camera", "Width");
    // The null default turns a missing limit into an ordinary mismatch with 16; operator[] on this
    // const object would need the key to be there.
    EXPECT_EQ(width.value("min", nlohmann::json()), 16);
    EXPECT_EQ(width.value("max", nlohmann::json()), 16384);
    EXPECT_EQ(width.value("increment", nlohmann::json()), 1);
    const auto exposure = featureEntry(report, "camera", "ExposureTime");
    EXPECT_EQ(exposure.value("unit", ""), "us");
    EXPECT_EQ(exposure.value("max", nlohmann::json()), 1e6);
    for (const auto& [name, type, access] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Width", "integer", "read-write"}, {"ExposureTime", "float", "read-write"},
             {"TriggerMode", "enumeration", "read-write"}, {"DeviceUserText", "string", "read-write"},
             {"DeviceVendorName", "string", "read-only"}}) {
        EXPECT_EQ(featureEntry(report, "camera", name).value("type", ""), type) << name;
        EXPECT_EQ(featureEntry(report, "camera", name).value("access", ""), access) << name;
    }
    // The producer's facts are a list of name and value pairs, searched by name so that their
    // position does not matter.
    const auto& producer = report["producer"]["info"];
    EXPECT_TRUE(std::any_of(producer.begin(), producer.end(), [](const auto& entry) {
        return entry["name"] == "transport layer" && entry["value"] == "CXP";
    })) << producer;
}

TEST_F(InfoTool, OneFeatureWithAllItsFacts) {
    const ToolRun json = info({"--feature", "PixelFormat", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    // With --feature the top-level JSON object is the feature itself, not a report with modules
    // around it.
    const auto facts = nlohmann::json::parse(json.out);
    EXPECT_EQ(facts["name"], "PixelFormat");
    EXPECT_EQ(facts["value"], "Mono8");
    ASSERT_EQ(facts["entries"].size(), PixelFormats::all.size());
    const auto rgb8 = std::find_if(facts["entries"].begin(), facts["entries"].end(),
                                   [](const nlohmann::json& entry) { return entry["name"] == "RGB8"; });
    // Must stop the test on failure, because the next check dereferences the iterator.
    ASSERT_NE(rgb8, facts["entries"].end());
    // JSON has no hexadecimal numbers, so this value stands in the output as 35127316.
    EXPECT_EQ(*rgb8, nlohmann::json({{"name", "RGB8"}, {"value", 0x02180014}, {"available", true}}));
    // The joined form of the option is accepted as well as the separate one used above. The entire
    // output is compared: one line, without the two-space indent it has in the full listing.
    const ToolRun text = info({"--feature=ExposureTime"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "ExposureTime: float, read-write = 1000 us [10 to 1e+06]\n");
    // A register's name is answered like an unknown one: exit code 1, a message on standard error
    // and nothing on standard output.
    const ToolRun none = info({"--feature", "WidthReg"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "vantixcam-info: the camera's node map has no feature \"WidthReg\"\n");
}

TEST_F(InfoTool, OpensTheDeviceReadOnlyAndClosesEverything) {
    const ToolRun run = info({});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto log = callLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        // The blank after the 2 keeps a longer number such as 20 from matching.
        return contains(line, "IFOpenDevice IF1 \"SimCtiDevice0\" flags=2 ");
    }));
    // These are compared as whole log lines, so each close must also have returned 0. Their order
    // is not checked here; only the library's closing is required to come last.
    for (const char* close : {"DSClose DS1 = 0", "DevClose DEV1 = 0", "IFClose IF1 = 0", "TLClose TL1 = 0"}) {
        EXPECT_TRUE(std::find(log.begin(), log.end(), close) != log.end()) << close;
    }
    // back() on an empty vector is undefined, so an empty log has to end the test first.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "GCCloseLib = 0");
}

TEST_F(InfoTool, DeviceWithoutCameraStillListsCardAndStream) {
    const ToolRun run = info({"--json"}, {{"SIMCTI_REMOTE_DEVICE", "0"}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto report = nlohmann::json::parse(run.out);
    // The camera module stays in the report with an error text in place of its features, and the
    // exit code is still 0.
    EXPECT_NE(report["modules"]["camera"].value("error", ""), "");
    EXPECT_EQ(feature(report, "card", "LineTermination"), "On");
    EXPECT_EQ(feature(report, "stream", "Width"), 640);
}

// The same choice as vantixcam-grab's: the CORVANE_* variables unless
// --producer names one, with or without --producer-from-env.
TEST_F(InfoTool, ProducerFromTheEnvironment) {
    // The default names the kind of producer, and the variable for that kind gives its file, here
    // the simulated one.
    const Environment gige = {{"CORVANE_DEFAULT_GENTL_PRODUCER", "gige"},
                              {"CORVANE_GIGE_GENTL64_CTI", toolPath("simcti.cti")}};
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--producer-from-env"}, {}}) {
        const ToolRun run = info(arguments, gige);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(contains(run.out, "producer: " + toolPath("simcti.cti") + " (chosen by the CORVANE_* variables)\n"))
            << run.out;
    }
    // The environment names a producer that loads, so this failure shows that --producer overrides
    // it and that there is no falling back.
    const ToolRun named = info({"--producer", "/no/such/producer.cti"}, gige);
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_TRUE(contains(named.err, "Cannot load /no/such/producer.cti")) << named.err;
    // One producer variable is enough without a default being named. If its file cannot be loaded
    // the tool fails rather than turning to the simulated producer.
    const ToolRun missing = info({}, {{"CORVANE_COAXPRESS_GENTL64_CTI", "/no/such/card.cti"}});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "/no/such/card.cti")) << missing.err;
}

TEST_F(InfoTool, FailuresAndCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        int exitCode;
        // A part of the expected standard error, matched with contains(), so a loader's further
        // explanation may follow it.
        std::string err;
    };
    // Exit code 1 marks a failure while choosing or loading the producer, 2 a wrong command line.
    // The file x.cti need not exist: the conflict of options is reported with 2, not as a failed
    // load with 1.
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
        EXPECT_EQ(run.out, "") << c.err;
    }
}

TEST_F(InfoTool, HelpAndVersion) {
    const ToolRun help = info({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--producer", "--producer-from-env", "--json", "--feature", "--version", "node map",
                               "Exit status"}) {
        EXPECT_TRUE(contains(help.out, option)) << option;
    }
    const ToolRun version = info({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The literals are joined at compile time, so VANTIX_VERSION has to be a macro for a string
    // literal.
    EXPECT_EQ(version.out, "vantixcam-info " VANTIX_VERSION "\n");
}

}  // namespace
}  // namespace ToolTest
