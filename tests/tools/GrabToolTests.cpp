// vantixcam-grab run as a process on the simulated camera: what it prints,
// what it sends to the camera, the files it writes and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "sim/SimFrame.h"
#include "tests/tools/PngRead.h"
#include "tests/TextLines.h"
#include "tests/tools/ToolRunner.h"

namespace ToolTest {
namespace {

// Plain, case-sensitive substring test. Output checks put the line ending or a leading \r into the
// part when a match must be tied to a line's edge.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matching lines, not matches: a line holding the part twice counts once. An empty log
// gives 0 too, so tests that check for absence alone also rely on the run having succeeded or on
// another check of the log.
int countLines(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return contains(line, part);
    }));
}

// Base fixture of the tests here. googletest builds a new one for each test, so tests don't share
// a folder or a log, but several runs within one test use the same folder and the same calls.log.
class GrabTool : public ::testing::Test {
protected:
    // Runs the tool with the producer's call log going to a file of the test.
    ToolRun grab(const std::vector<std::string>& arguments, Environment environment = {}, bool terminal = false,
                 const std::string& workingFolder = {}) {
        // The environment is a by-value copy, so the caller's list, often part of a case table,
        // stays as it was. Calls that bypass grab have to set this variable themselves if they
        // want to read the call log.
        environment.emplace_back("SIMCTI_CALL_LOG_FILE", folder.file("calls.log"));
        ToolRun run = runTool(folder, arguments, environment, terminal, workingFolder);
        // A run names the producer it loads first; the checks below read the
        // output after that line, and producerLine keeps it.
        producerLine.clear();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. Output without a producer line is left untouched.
        if (run.out.rfind("producer: ", 0) == 0) {
            const size_t end = run.out.find('\n');
            producerLine = run.out.substr(0, end);
            // The npos case needs its own branch: npos + 1 wraps round to 0 and would erase
            // nothing. When the producer line has no line ending, the whole output is that line
            // and is erased in full.
            run.out.erase(0, end == std::string::npos ? end : end + 1);
        }
        return run;
    }
    // The first line of the latest grab() without its line ending, or empty if that run printed
    // none. The next grab() overwrites it, so compare it before running the tool again.
    std::string producerLine;
    // Reads the file anew on each call. A test that makes a second run should keep the earlier
    // result in a variable, as the later run writes to the same path.
    std::vector<std::string> callLog() const { return TestSupport::textLines(readFile(folder.file("calls.log"))); }

    // A successful run's summary: the frame count, a frame rate, and the
    // latencies in order.
    static void expectSummary(const ToolRun& run, int frames) {
        // The line ending is part of the match so that the number must end there: for 25 frames,
        // "frames: 250" does not pass.
        EXPECT_TRUE(contains(run.out, "frames: " + std::to_string(frames) + "\n")) << run.out;
        double rate = 0;
        const auto rateAt = run.out.find("frame rate: ");
        // Asserts here guard the pointer arithmetic below, since npos is no usable offset. A fatal
        // failure leaves only this helper; the calling test carries on with its own checks.
        ASSERT_NE(rateAt, std::string::npos) << run.out;
        EXPECT_EQ(std::sscanf(run.out.c_str() + rateAt, "frame rate: %lf frames/s", &rate), 1) << run.out;
        EXPECT_GT(rate, 0.0);
        double values[4] = {};
        const auto latencyAt = run.out.find("latency (ms): ");
        ASSERT_NE(latencyAt, std::string::npos) << run.out;
        // sscanf returns the number of values it converted, so 4 means that all four latencies
        // were read. Without this the zeros from the initialisation would pass the order check
        // below.
        ASSERT_EQ(std::sscanf(run.out.c_str() + latencyAt, "latency (ms): min %lf median %lf p99 %lf max %lf",
                              &values[0], &values[1], &values[2], &values[3]),
                  4)
            << run.out;
        // Equal neighbours count as sorted, so a run in which median, p99 and max coincide passes.
        // Only the maximum has to be above zero; a fast frame may round to 0 in the minimum.
        EXPECT_TRUE(std::is_sorted(std::begin(values), std::end(values))) << run.out;
        EXPECT_GT(values[3], 0.0);
    }

    // Holds the call log and the pictures the tests save. Paths built with folder.file() belong to
    // this one test.
    ScratchFolder folder;
};

TEST_F(GrabTool, HelpDocumentsEveryOption) {
    // Calls runTool directly, not grab: there is no call log to read, and the output is checked
    // exactly as printed.
    const ToolRun run = runTool(folder, {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Besides option names the list holds mode names, file endings and phrases of the help text. A
    // new option has to be added here by hand to be covered.
    for (const char* option : {"--frames", "--mode", "software", "cycle", "passive", "--exposure", "--set",
                               "--card-set", "--get", "--card-get", "--producer", "--producer-from-env", "--frame-timeout",
                               "--no-trigger-setup", "--setup-only", "until Ctrl-C", "--save", ".pgm", ".ppm", "--save-frames", "--help",
                               "--version", "Exit status"}) {
        EXPECT_TRUE(contains(run.out, option)) << option;
    }
}

// Each case is refused while the arguments are parsed: status 2, a message on the error output and
// nothing on the standard output. Status 1 is kept for failures that happen once the work has
// begun.
TEST_F(GrabTool, CommandLineErrorsExitWithTwoBeforeLoadingAnything) {
    struct Case {
        std::vector<std::string> arguments;
        // The start of the message after the tool's name. Some cases give just the beginning,
        // because the full wording is already checked by a neighbouring case.
        std::string message;
    };
    // The cases mix "--option value", "--option=value" and the short -n, whose errors still name
    // --frames. 10000001 is one above the upper limit, and "1,5" shows that a decimal comma is
    // refused rather than read as 1.
    const std::vector<Case> cases = {
        {{"--frames", "-1"}, "--frames needs a whole number from 0 to 10000000, not \"-1\""},
        {{"--frames=10000001"}, "--frames needs a whole number"},
        {{"-n", "12x"}, "--frames needs a whole number from 0 to 10000000, not \"12x\""},
        {{"--frames"}, "--frames needs a value"},
        {{"--mode", "fast"}, "--mode needs software, cycle or passive, not \"fast\""},
        {{"--exposure", "1,5"}, "--exposure needs a number, not \"1,5\""},
        {{"--exposure", "nan"}, "--exposure needs a number"},
        {{"--set", "Width"}, "--set needs NAME=VALUE, not \"Width\""},
        {{"--card-set", "=1"}, "--card-set needs NAME=VALUE, not \"=1\""},
        {{"--get="}, "--get needs a feature name"},
        {{"--frame-timeout", "-5"}, "--frame-timeout needs a whole number"},
        {{"--no-trigger-setup=yes"}, "--no-trigger-setup takes no value"},
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"frames"}, "unknown argument \"frames\""},
        {{"--producer", "x.cti", "--producer-from-env"}, "--producer and --producer-from-env exclude each other"},
        {{"--save-frames", "2"}, "--save-frames needs --save"},
        {{"-n", "2", "--save", "f.png", "--save-frames", "3"}, "--save-frames 3 is more than the 2 frames grabbed"},
        {{"--save", "f.png", "--setup-only"}, "--save needs frames, not --setup-only"},
        {{"--save", "f.jpg"}, "--save needs a file ending in .png, .pgm, .ppm or .raw (or --raw), not \"f.jpg\""},
        {{"--save", "png"}, "--save needs a file ending in .png, .pgm, .ppm or .raw (or --raw), not \"png\""},
        {{"--raw"}, "--raw needs --save"},
    };
    // All runs write to one call log, so the single check after the loop covers every case: one
    // call made by any of them would show up there.
    for (const Case& c : cases) {
        const ToolRun run = grab(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_TRUE(contains(run.err, "vantixcam-grab: " + c.message)) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
    // None of them got as far as the producer.
    EXPECT_EQ(callLog(), std::vector<std::string>{});
}

// One trigger mode and the traces it must leave. The two strings are empty together for the
// passive mode, which sends no command and needs no trigger source.
struct ModeCase {
    std::string mode;
    // Call-log text of the command that each frame request sends; empty: none.
    std::string command;
    std::string triggerSource;
};
// googletest finds this overload by argument-dependent lookup and prints the mode in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.mode; }

// WithParamInterface adds the parameter to the existing fixture, so the parameterised tests keep
// grab, callLog and expectSummary.
class GrabToolModes : public GrabTool, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GrabToolModes, SendsOneCommandPerFrameAndSummarises) {
    const ModeCase& c = GetParam();
    const int frames = 25;
    // The trigger source and mode are not given on the command line, so what the log shows of them
    // is the tool's own setup.
    const ToolRun run = grab({"--frames", std::to_string(frames), "--mode", c.mode});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, "camera: 640 x 480 Mono8, 307200 bytes per frame")) << run.out;
    expectSummary(run, frames);
    // Not a terminal: no progress bar, no line a second.
    EXPECT_FALSE(contains(run.out, "\r")) << run.out;
    EXPECT_FALSE(contains(run.out, "MiB/s")) << run.out;

    const auto log = callLog();
    // Both commands are counted in every mode, which also proves that the other one is not sent:
    // software gives 25 and 0, cycle 0 and 25, passive 0 and 0. PORT1 takes the camera's features
    // and DEV1 the card's. The closing "= 0" is the call's result, so a failed call does not
    // count.
    EXPECT_EQ(countLines(log, "GenapiExecuteCommand PORT1 \"TriggerSoftware\" = 0"),
              c.command == "TriggerSoftware" ? frames : 0);
    EXPECT_EQ(countLines(log, "GenapiExecuteCommand DEV1 \"StartCycle\" = 0"), c.command == "StartCycle" ? frames : 0);
    // The trigger as the mode needs it, whatever an earlier run left: free
    // running for the passive mode. The tool says what it set.
    if (c.triggerSource.empty()) {
        // One line naming TriggerMode in total, together with the next check, means that the Off
        // write is the only access: the mode is not switched on first and then off.
        EXPECT_EQ(countLines(log, "\"TriggerMode\""), 1);
        EXPECT_EQ(countLines(log, "GenapiSetString PORT1 \"TriggerMode\" \"Off\" = 0"), 1);
        EXPECT_TRUE(contains(run.out, "trigger: TriggerMode Off (passive mode: the camera runs free)\n")) << run.out;
    } else {
        // Exactly one write each: the setup is done once for the run and not repeated for each of
        // the 25 frames.
        EXPECT_EQ(countLines(log, "GenapiSetString PORT1 \"TriggerSource\" \"" + c.triggerSource + "\" = 0"), 1);
        EXPECT_EQ(countLines(log, "GenapiSetString PORT1 \"TriggerMode\" \"On\" = 0"), 1);
        EXPECT_TRUE(contains(run.out, "trigger: TriggerSource " + c.triggerSource + ", TriggerMode On (")) << run.out;
    }
    // Everything opened was closed again.
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
}

// The last argument names each instance after its mode, as in
// EachMode/GrabToolModes.SendsOneCommandPerFrameAndSummarises/cycle. googletest needs these names
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachMode, GrabToolModes,
                         ::testing::Values(ModeCase{"software", "TriggerSoftware", "Software"},
                                           ModeCase{"cycle", "StartCycle", "CycleControl"},
                                           ModeCase{"passive", "", ""}),
                         [](const auto& p) { return p.param.mode; });

TEST_F(GrabTool, NoTriggerSetupLeavesTheCameraAlone) {
    // The camera then runs free and the triggers find it running anyway.
    const ToolRun run = grab({"-n", "3", "--no-trigger-setup"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto log = callLog();
    // The search is for the quoted feature name alone, so any logged access counts, a read as well
    // as a write.
    EXPECT_EQ(countLines(log, "\"TriggerMode\""), 0);
    EXPECT_EQ(countLines(log, "\"TriggerSource\""), 0);
}

TEST_F(GrabTool, FeatureWritesExposureAndReadsInOrder) {
    // A long value has to arrive whole in three places: the write to the camera, the value read
    // back and the printed line.
    const std::string longText(300, 'x');
    // The order of the options matters here: the two writes go out as given, and the reads come
    // after them, so the first --get returns the text that --set has just written.
    const ToolRun run = grab({"--setup-only", "--set", "DeviceUserText=" + longText, "--card-set", "CycleMinimumPeriod=20",
                          "--exposure", "250", "--get", "DeviceUserText", "--get", "DeviceVendorName"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Compared in full, which works because grab has removed the producer line. It fixes the order
    // of trigger line, values in the order asked for and summary, and shows that a run without
    // frames prints no frame rate or latency.
    EXPECT_EQ(run.out, "trigger: TriggerSource Software, TriggerMode On (software trigger mode)\nDeviceUserText = " +
                           longText + "\nDeviceVendorName = Simulated Vision\nframes: 0\n");

    const auto log = callLog();
    std::vector<std::string> writes;
    for (const auto& line : log) {
        // Keeps the writes and commands and drops reads and session calls, so the positions below
        // depend only on the order of changes made to the camera and the card.
        if (contains(line, "GenapiSetString") || contains(line, "GenapiExecuteCommand")) writes.push_back(line);
    }
    // Triggers set up first, then the writes as given, the exposure last;
    // no acquisition for zero frames.
    ASSERT_EQ(writes.size(), 5u) << ::testing::PrintToString(log);
    EXPECT_TRUE(contains(writes[0], "GenapiSetString PORT1 \"TriggerSource\" \"Software\" = 0"));
    EXPECT_TRUE(contains(writes[1], "GenapiSetString PORT1 \"TriggerMode\" \"On\" = 0"));
    EXPECT_TRUE(contains(writes[2], "GenapiSetString PORT1 \"DeviceUserText\" \"" + longText + "\" = 0"));
    EXPECT_TRUE(contains(writes[3], "GenapiSetString DEV1 \"CycleMinimumPeriod\" \"20\" = 0"));
    EXPECT_TRUE(contains(writes[4], "GenapiSetString PORT1 \"ExposureTime\" \"250\" = 0"));
    EXPECT_EQ(countLines(log, "DSStartAcquisition"), 0);
}

// Failures once the arguments are accepted: the error output names the library call with its
// arguments, the standard output carries the library's own message, and no summary is printed.
TEST_F(GrabTool, FailuresPrintTheLibrarysMessageAndExitWithOne) {
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        Environment environment;
        // The call as the tool writes it, with the values it parsed: "--exposure 1e9" shows up as
        // 1e+09.
        std::string failedCall;
    };
    // The frame timeout case makes the camera silent on purpose. Passive mode first sets
    // TriggerMode to Off, then --set turns it On again, so the camera waits for a trigger that
    // nobody sends and the wait ends after the 300 given. The frame request is named
    // Corvane_SetTriggerSoftware in passive mode too, although no trigger command is sent.
    const std::vector<Case> cases = {
        {"unknown camera feature", {"-n", "1", "--set", "NoSuchFeature=1"}, {},
         "Corvane_SetConfigration(\"NoSuchFeature\", \"1\") failed"},
        {"unknown card feature", {"-n", "1", "--card-set", "NoSuchFeature=1"}, {},
         "Corvane_SetCardConfigration(\"NoSuchFeature\", \"1\") failed"},
        {"unreadable feature", {"-n", "1", "--get", "NoSuchFeature"}, {},
         "Corvane_GetConfigration(\"NoSuchFeature\") failed"},
        {"exposure out of range", {"-n", "1", "--exposure", "1e9"}, {}, "Corvane_SetExposureTime(1e+09) failed"},
        {"producer missing", {"--producer", "/no/such/producer.cti"}, {}, "Corvane_Init(0, 0) failed"},
        {"producer from a wrong environment", {"--producer-from-env", "--mode", "cycle"},
         {{"CORVANE_DEFAULT_GENTL_PRODUCER", "bogus"}}, "Corvane_Init(0, 1) failed"},
        {"frame timeout", {"-n", "3", "--mode", "passive", "--set", "TriggerMode=On", "--frame-timeout", "300"}, {},
         "Corvane_SetTriggerSoftware (frame 1 of 3) failed"},
    };
    for (const Case& c : cases) {
        const ToolRun run = grab(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.out << run.err;
        // The line ending straight after the call pins the end of the line, so nothing may follow
        // "failed" on it.
        EXPECT_TRUE(contains(run.err, "vantixcam-grab: " + c.failedCall + "\n")) << c.name << ": " << run.err;
        // The library's message, ended by the tool, is the last thing on the output.
        ASSERT_GT(run.out.size(), 1u) << c.name;
        EXPECT_EQ(run.out.back(), '\n') << c.name;
        EXPECT_FALSE(contains(run.out, "frames: ")) << c.name;
    }
}

// --producer, else the environment's producer, else the simulated one; the
// tool says which.
TEST_F(GrabTool, NamesTheProducerItLoadsAndPrefersTheEnvironmentsOne) {
    // The simulated producer lies beside the test's executable. The path is printed by the tool,
    // so it has to match the tool's spelling of it exactly.
    const std::string simulated = Platform::executableDirectory() + "/simcti.cti";
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        std::string line;
    };
    // In the second case the variable names the same file as the default, so only the reason in
    // brackets tells the two apart. In the third the variable points to a path that does not
    // exist: had it been preferred, the run would fail instead of just printing another line.
    const std::vector<Case> cases = {
        {{}, {}, "producer: " + simulated + " (the simulated producer: no --producer and no CORVANE_*_CTI set)"},
        {{}, {{"CORVANE_COAXPRESS_GENTL64_CTI", simulated}}, "producer: " + simulated + " (chosen by the CORVANE_* variables)"},
        {{"--producer", simulated}, {{"CORVANE_COAXPRESS_GENTL64_CTI", "/nowhere/x.cti"}}, "producer: " + simulated + " (--producer)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-n", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = grab(arguments, c.environment);
        EXPECT_EQ(run.exitCode, 0) << c.line << ": " << run.out << run.err;
        // grab keeps this line without its line ending, so the expected text has none either.
        EXPECT_EQ(producerLine, c.line);
    }
    // The summary ends with the producer's counts of the library's stream.
    const ToolRun counted = grab({"-n", "5"});
    EXPECT_TRUE(contains(counted.out, "\nproducer counts: 5 started, 5 delivered, 0 incomplete, 0 lost (no buffer); "
                                      "not taken by the host: 0\n"))
        << counted.out;
    // Only the environment's producer: none named is the library's error.
    const ToolRun none = grab({"-n", "1", "--producer-from-env"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.out, "CORVANE_COAXPRESS_GENTL64_CTI is not set")) << none.out;
}

TEST_F(GrabTool, CardFeaturesAreReadBeforeTheCameraIsOpened) {
    const ToolRun run = grab({"-n", "1", "--card-get", "LineTermination", "--card-get", "CycleMinimumPeriod"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // rfind from 0 anchors the text to the start of the output: both card values, in the order
    // asked for, come before the trigger line that the camera's setup prints.
    EXPECT_EQ(run.out.rfind("card LineTermination = On\ncard CycleMinimumPeriod = 100\ntrigger: ", 0), 0u) << run.out;
    // The producer's own session, read-only and closed again, then the
    // library's, and beside it the one that reads the stream's counts.
    const auto log = callLog();
    // The log was read before the second run below, so that run's calls are not part of these
    // counts.
    EXPECT_EQ(countLines(log, "GCInitLib = 0"), 3);
    // In GenTL, access flag 2 opens a device read-only and 3 opens it with control. One of each
    // means that reading the card's features takes no control of it. The trailing space keeps a
    // longer number from matching.
    EXPECT_EQ(countLines(log, "flags=2 "), 1);
    EXPECT_EQ(countLines(log, "flags=3 "), 1);

    const ToolRun unknown = grab({"-n", "1", "--card-get", "NoSuchFeature"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(contains(unknown.err, "vantixcam-grab: card feature NoSuchFeature: GenTL error -10100, GenApi error "
                                      "code 1 (code 1: unknown feature): \"NoSuchFeature\"\n"))
        << unknown.err;
    // Nothing is left once grab has removed the producer line: the run fails on the card feature
    // before it prints a trigger line or a summary.
    EXPECT_EQ(unknown.out, "");
}

TEST_F(GrabTool, VersionIsTheProjects) {
    // The invalid --frames value is there on purpose: --version wins over it and the tool exits
    // with 0 instead of 2.
    const ToolRun run = runTool(folder, {"--version", "--frames", "bogus"});
    EXPECT_EQ(run.exitCode, 0);
    // VANTIX_VERSION is joined to its neighbours as a string literal, so the build has to define
    // it with quotes.
    EXPECT_EQ(run.out, "vantixcam-grab " VANTIX_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(GrabTool, FailureMessagesNameTheCause) {
    // The library's message as it printed it, with the meaning of the GenApi
    // code and the producer's details: the feature, the value and its limits.
    const ToolRun range = grab({"-n", "1", "--exposure", "5"});
    // An exposure of 5 lies below the lower limit. After the feature's name come the refused
    // value, 5, and the two limits, 10 and 1000000.
    EXPECT_TRUE(contains(range.out, "GenApi error code 3 (code 3: value out of range): \"ExposureTime\", \"5\", 10, "
                                    "1000000\n"))
        << range.out;
    const ToolRun unknown = grab({"-n", "1", "--card-set", "NoSuchFeature=1"});
    EXPECT_TRUE(contains(unknown.out, "GenApi error code 1 (code 1: unknown feature): \"NoSuchFeature\"\n"))
        << unknown.out;
    const ToolRun missing = grab({"--producer", "/no/such/producer.cti"});
    EXPECT_TRUE(contains(missing.out, "Cannot load /no/such/producer.cti")) << missing.out;
    const ToolRun wrong = grab({"--producer-from-env"}, {{"CORVANE_DEFAULT_GENTL_PRODUCER", "bogus"}});
    EXPECT_TRUE(contains(wrong.out, "unknown CORVANE_DEFAULT_GENTL_PRODUCER: bogus\n")) << wrong.out;
    // --set runs after the passive setup and turns the trigger back on, which gives a camera that
    // sends nothing.
    const ToolRun timeout = grab({"-n", "1", "--mode", "passive", "--set", "TriggerMode=On", "--frame-timeout", "300"});
    EXPECT_TRUE(contains(timeout.out, "300")) << timeout.out;
    // A passive camera that sends nothing: the likely cause is named.
    EXPECT_TRUE(contains(timeout.err, "\nvantixcam-grab: in passive mode the camera must send frames by itself: is its "
                                      "TriggerMode On?\n"))
        << timeout.err;
}

TEST_F(GrabTool, FailureAfterStartStillStopsAndDisposes) {
    // The wait for the first frame fails after the acquisition has started, so the tool leaves by
    // its error path with a running stream to stop.
    const ToolRun run = grab({"-n", "3", "--mode", "passive", "--set", "TriggerMode=On", "--frame-timeout", "300"});
    ASSERT_EQ(run.exitCode, 1) << run.out << run.err;
    const auto log = callLog();
    EXPECT_EQ(countLines(log, "DSStartAcquisition DS1"), 1);
    // At least one stop, not exactly one: a repeated stop is accepted, a missing one is not. The
    // start above has to be a single one.
    EXPECT_GE(countLines(log, "DSStopAcquisition DS1"), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
}

TEST_F(GrabTool, StopRequestEndsTheGrabCleanly) {
    // Far more frames than the free-running camera sends in the test's time.
    const ToolRun run = runToolThenTerminate(folder, {"-n", "1000000", "--mode", "passive"},
                                             {{"SIMCTI_CALL_LOG_FILE", folder.file("calls.log")}},
                                             folder.file("calls.log"), "DSStartAcquisition");
    // The shell's convention for a process ended by a signal: 128 plus SIGTERM's number 15, so
    // 143. The tool still prints its summary and closes the library first.
    EXPECT_EQ(run.exitCode, 128 + 15) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "stopped after ")) << run.out;
    EXPECT_TRUE(contains(run.out, " of 1000000 frames\nframes: ")) << run.out;
    const auto log = callLog();
    EXPECT_GE(countLines(log, "DSStopAcquisition DS1"), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
}

// A camera that sends nothing and a frame wait without a bound: the stop
// request must end the waiting call itself, not wait for a frame.
TEST_F(GrabTool, StopRequestEndsAWaitOnASilentCamera) {
    for (const auto& [signal, number] : {std::pair<std::string, int>{"INT", 2}, {"TERM", 15}}) {
        // Names the signal in each failure message, as both passes run the same checks.
        SCOPED_TRACE(signal);
        const ToolRun run = runToolThenTerminate(
            folder, {"-n", "5", "--mode", "passive", "--set", "TriggerMode=On", "--frame-timeout", "0"},
            {{"SIMCTI_CALL_LOG_FILE", folder.file("calls.log")}}, folder.file("calls.log"), "DSStartAcquisition",
            signal);
        // Ctrl-C is how a person ends a grab, no failure; a termination
        // request from another program keeps the shell's convention.
        EXPECT_EQ(run.exitCode, number == 2 ? 0 : 128 + number) << run.out << run.err;
        EXPECT_TRUE(contains(run.out, "\nstopped after 0 of 5 frames\nframes: 0")) << run.out;
        // Stopping makes the pending wait fail inside the library. Neither this text nor the next
        // may reach the user, because the stop was asked for.
        EXPECT_FALSE(contains(run.out, "acquisition was stopped")) << run.out;
        EXPECT_FALSE(contains(run.out, "no live state")) << run.out;
        EXPECT_EQ(run.err, "");
        const auto log = callLog();
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
        // The second pass must begin without a log. The first one's already holds
        // DSStartAcquisition, so the signal could be sent before the second run has started its
        // acquisition.
        std::filesystem::remove(folder.file("calls.log"));
    }
}

TEST_F(GrabTool, PassiveModeWithoutFramesEndsByItself) {
    // No --frame-timeout and none in the environment: the tool's own bound
    // ends the wait instead of hanging.
    const ToolRun run = grab({"-n", "1", "--mode", "passive", "--set", "TriggerMode=On"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // 5000 is the bound the tool applies when none is given; it shows up in the library's timeout
    // message.
    EXPECT_TRUE(contains(run.out, "5000")) << run.out;
}

TEST_F(GrabTool, RelativeProducerPathIsFoundFromTheCurrentFolder) {
    // The loader would look for a bare file name in the system's folders.
    const ToolRun run = grab({"-n", "2", "--producer", "simcti.cti"}, {}, false, Platform::executableDirectory());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST_F(GrabTool, ProducerFromTheEnvironment) {
    // Two variables work together: the first selects the kind of producer, GigE, and the second
    // gives the path for that kind.
    const ToolRun run = grab({"-n", "2", "--producer-from-env"}, {{"CORVANE_DEFAULT_GENTL_PRODUCER", "GigE"},
                                                            {"CORVANE_GIGE_GENTL64_CTI", Platform::executableDirectory() + "/simcti.cti"}});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

// A pixel format of the camera and the PNG layout it must be stored in. colourType holds libpng's
// constants, and bytesPerPixel covers all channels: 2 for Mono16, 3 for RGB8.
struct PngCase {
    std::string pixelFormat;
    int bitDepth;
    int colourType;
    int bytesPerPixel;
};
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.pixelFormat; }

class GrabToolPng : public GrabTool, public ::testing::WithParamInterface<PngCase> {};

TEST_P(GrabToolPng, SavedFramesHoldTheCamerasPictures) {
    const PngCase& c = GetParam();
    const int width = 64, height = 48;
    // More frames are grabbed than saved, 5 against 3, so the test also shows that saving stops at
    // the limit while the grab goes on.
    const ToolRun run = grab({"-n", "5", "--save", folder.file("frame.png"), "--save-frames", "3"},
                         {{"SIMCTI_WIDTH", std::to_string(width)},
                          {"SIMCTI_HEIGHT", std::to_string(height)},
                          {"SIMCTI_PIXEL_FORMAT", c.pixelFormat}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    expectSummary(run, 5);
    // Starting at 0 means that the first saved frame must have a number of at least 1.
    uint64_t previous = 0;
    for (int i = 1; i <= 3; ++i) {
        // With several frames to save, a six-digit number goes between name and ending: frame.png
        // becomes frame-000001.png. The five zeros written here fit as long as i has one digit.
        const std::string path = folder.file("frame-00000" + std::to_string(i) + ".png");
        EXPECT_TRUE(contains(run.out, "saved: " + path + " (frame " + std::to_string(i) + ")\n")) << run.out;
        const PngImage image = readPng(path);
        ASSERT_TRUE(image.ok) << image.error;
        EXPECT_EQ(image.width, static_cast<uint32_t>(width));
        EXPECT_EQ(image.height, static_cast<uint32_t>(height));
        EXPECT_EQ(image.bitDepth, c.bitDepth);
        EXPECT_EQ(image.colourType, c.colourType);
        // For 64 x 48 this is 3072 bytes in Mono8, 6144 in Mono16 and 9216 in RGB8. The check
        // comes before verifyFrame so that a wrong size is reported as such.
        ASSERT_EQ(image.bytes.size(), static_cast<size_t>(width * height * c.bytesPerPixel));
        // The picture is the frame the camera sent, byte for byte, and each
        // saved frame is a newer one.
        std::string why;
        auto number = SimCti::verifyFrame(image.bytes.data(), image.bytes.size(), &why);
        ASSERT_TRUE(number) << path << ": " << why;
        // Strictly greater rules out the same frame saved twice, but allows gaps in the numbering.
        EXPECT_GT(*number, previous);
        previous = *number;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("frame-000004.png")));
}

INSTANTIATE_TEST_SUITE_P(EachPixelFormat, GrabToolPng,
                         ::testing::Values(PngCase{"Mono8", 8, PNG_COLOR_TYPE_GRAY, 1},
                                           PngCase{"Mono16", 16, PNG_COLOR_TYPE_GRAY, 2},
                                           PngCase{"RGB8", 8, PNG_COLOR_TYPE_RGB, 3}),
                         [](const auto& p) { return p.param.pixelFormat; });

TEST_F(GrabTool, OneSavedFrameTakesTheGivenName) {
    // -o is the short form of --save. Without --save-frames one of the two frames is saved, and
    // its name gets no number.
    const ToolRun run = grab({"-n", "2", "-o", folder.file("first.png")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const PngImage image = readPng(folder.file("first.png"));
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_TRUE(SimCti::verifyFrame(image.bytes.data(), image.bytes.size()));
}

TEST_F(GrabTool, UnwritableFileFailsBeforeTheCameraIsOpened) {
    const std::string path = folder.file("no-such-folder/frame.png");
    const ToolRun run = grab({"-n", "3", "--save", path});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The text stops after the colon because the reason that follows comes from the system and may
    // differ between platforms.
    EXPECT_TRUE(contains(run.err, "vantixcam-grab: cannot write " + path + ": ")) << run.err;
    // The file is tried before the producer is loaded, so a bad path costs no camera session and
    // the log stays empty.
    EXPECT_EQ(callLog(), std::vector<std::string>{});
}

TEST_F(GrabTool, FrameTheFileCannotHoldFailsBeforeTheCameraStarts) {
    const std::string path = folder.file("colour.pgm");
    const ToolRun run = grab({"-n", "3", "--save", path}, {{"SIMCTI_PIXEL_FORMAT", "RGB8"}});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "vantixcam-grab: cannot save " + path + ": a PGM file holds the samples of Mono and Bayer frames, not RGB8"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto log = callLog();
    // Unlike an unwritable path, this is found out only once the camera's pixel format is known.
    // The log therefore shows an opened library that is closed again, but no acquisition.
    EXPECT_EQ(countLines(log, "DSStartAcquisition"), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
}

struct NetpbmCase {
    std::string pixelFormat;
    std::string file;
    // The two parts are separated by one space at index 2, and the test cuts the string there.
    std::string header;  // magic number and maximum value
    int bytesPerPixel;
};
void PrintTo(const NetpbmCase& c, std::ostream* out) { *out << c.pixelFormat; }

class GrabToolNetpbm : public GrabTool, public ::testing::WithParamInterface<NetpbmCase> {};

TEST_P(GrabToolNetpbm, SavedFramesHoldTheCamerasPictures) {
    const NetpbmCase& c = GetParam();
    const ToolRun run = grab({"-n", "2", "--save", folder.file(c.file)},
                             {{"SIMCTI_WIDTH", "64"}, {"SIMCTI_HEIGHT", "48"}, {"SIMCTI_PIXEL_FORMAT", c.pixelFormat}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string content = readFile(folder.file(c.file));
    // Puts the image size between the two parts: "P5 255" becomes "P5\n64 48\n255\n", where
    // substr(0, 2) is the magic number and substr(3) the maximum value.
    const std::string header = c.header.substr(0, 2) + "\n64 48\n" + c.header.substr(3) + "\n";
    ASSERT_EQ(content.substr(0, header.size()), header);
    std::string pixels = content.substr(header.size());
    ASSERT_EQ(pixels.size(), static_cast<size_t>(64 * 48 * c.bytesPerPixel));
    // The file's 16-bit samples are big-endian, the camera's little-endian.
    if (c.pixelFormat == "Mono16") {
        // Swaps the bytes of each sample, so 12 34 becomes 34 12 and the data can be compared with
        // what the camera sent. The bound i + 1 keeps the last pair inside the string.
        for (size_t i = 0; i + 1 < pixels.size(); i += 2) std::swap(pixels[i], pixels[i + 1]);
    }
    std::string why;
    EXPECT_TRUE(SimCti::verifyFrame(pixels.data(), pixels.size(), &why)) << why;
}

// "deep.PGM" also checks that the file's ending is recognised in capitals. P5 is the binary grey
// format and P6 the binary colour one.
INSTANTIATE_TEST_SUITE_P(EachPixelFormat, GrabToolNetpbm,
                         ::testing::Values(NetpbmCase{"Mono8", "grey.pgm", "P5 255", 1},
                                           NetpbmCase{"Mono16", "deep.PGM", "P5 65535", 2},
                                           NetpbmCase{"RGB8", "colour.ppm", "P6 255", 3}),
                         [](const auto& p) { return p.param.pixelFormat; });

// --frames 0 runs until Ctrl-C, which ends it as a success.
TEST_F(GrabTool, FramesZeroRunsUntilCtrlC) {
    const ToolRun run = runToolThenTerminate(folder, {"-n", "0", "--mode", "passive"},
                                             {{"SIMCTI_CALL_LOG_FILE", folder.file("calls.log")}},
                                             folder.file("calls.log"), "DSStartAcquisition", "INT");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, "\nstopped after ")) << run.out;
    EXPECT_TRUE(contains(run.out, " frames\nframes: ")) << run.out;
    // With no target there is no total to name: "stopped after 12 frames", not "12 of" something.
    EXPECT_FALSE(contains(run.out, " of ")) << run.out;
    EXPECT_FALSE(contains(run.out, "acquisition was stopped")) << run.out;
    const auto log = callLog();
    EXPECT_GE(countLines(log, "DSStopAcquisition DS1"), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(contains(log.back(), "GCCloseLib")) << log.back();
}

// A run of more than a second on a terminal (the camera sends 20 frames a
// second) prints the line of each second above the progress bar.
TEST_F(GrabTool, LineEachSecondOnATerminal) {
    // 30 frames at 20 a second take about 1.5 seconds, long enough for one full second to be
    // reported.
    const ToolRun run = grab({"-n", "30", "--mode", "passive"}, {{"SIMCTI_FRAME_RATE", "20"}}, /*terminal=*/true);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto at = run.out.find(" s: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // The line is drawn over the progress bar, so it begins after the last carriage return before
    // the match and not after a line ending.
    const auto lineStart = run.out.rfind('\r', at);
    ASSERT_NE(lineStart, std::string::npos) << run.out;
    double seconds = 0, rate = 0, mebibytes = 0;
    long long frames = 0;
    char lost[8] = {};
    // The blank at the start of the format skips any padding before the seconds. %7s reads at most
    // 7 characters, which leaves room for the terminating zero in lost[8].
    ASSERT_EQ(std::sscanf(run.out.c_str() + lineStart + 1, " %lf s: %lld frames, %lf frames/s, %lf MiB/s, lost %7s",
                          &seconds, &frames, &rate, &mebibytes, lost),
              5)
        << run.out;
    EXPECT_GE(seconds, 1.0);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 30);
    EXPECT_GT(rate, 0.0);
    // 640 x 480 Mono8 frames: MiB/s follows from frames/s.
    EXPECT_NEAR(mebibytes, rate * 307200 / (1024.0 * 1024.0), 0.1);
    EXPECT_STREQ(lost, "-");
}

TEST_F(GrabTool, ProgressBarOnlyOnATerminal) {
    const ToolRun run = grab({"-n", "30"}, {}, /*terminal=*/true);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The last drawing shows every frame done; the bar is then wiped and the
    // summary follows.
    EXPECT_TRUE(contains(run.out, "\r[########################################] 30/30\r")) << run.out;
    EXPECT_TRUE(contains(run.out, "frames: 30")) << run.out;
}

}  // namespace
}  // namespace ToolTest
