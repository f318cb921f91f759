// Runs vantixcam-grab (or another tool) as a separate process, the way a user does, and
// collects what it printed and its exit status.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ToolSupport.h"

namespace ToolTest {

// A folder of its own for one test, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("vantix-tools-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string toolPath(const std::string& tool = "vantixcam-grab") {
    return Platform::executableDirectory() + "/" + tool;
}

// Variables of the test's own environment that would change the tool's or the
// producer's behaviour; every run starts without them.
inline const std::vector<std::string>& clearedVariables() {
    static const std::vector<std::string> names = {
        "CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI", "CORVANE_GIGE_GENTL64_CTI",
        "CORVANE_FRAME_TIMEOUT_MS", "SIMCTI_WIDTH", "SIMCTI_HEIGHT", "SIMCTI_PIXEL_FORMAT",
        "SIMCTI_FRAME_RATE", "SIMCTI_EXPOSURE_US", "SIMCTI_LINK_GBPS", "SIMCTI_BUFFER_HEIGHT",
        "SIMCTI_INTERFACE_ID_LENGTH", "SIMCTI_REMOTE_DEVICE", "SIMCTI_TRACE_FILE", "SIMCTI_CALL_LOG_FILE"};
    return names;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs the tool with the arguments and extra environment variables. With
// terminal true, its standard output is a pseudo-terminal (through script(1))
// and out holds what the terminal received. The tool runs in
// workingFolder, or in the test's own when it is empty.
// The command line that runs the tool with a clean environment.
inline std::string toolCommand(const std::vector<std::string>& arguments, const Environment& environment,
                               const std::string& program = toolPath()) {
    std::string command = "env";
    for (const auto& name : clearedVariables()) command += " -u " + name;
    for (const auto& [name, value] : environment) command += " " + shellQuoted(name + "=" + value);
    command += " " + shellQuoted(program);
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    return command;
}

inline ToolRun collect(const ScratchFolder& folder) {
    ToolRun run;
    run.out = readFile(folder.file("stdout.txt"));
    run.err = readFile(folder.file("stderr.txt"));
    const std::string code = readFile(folder.file("status.txt"));
    if (!code.empty()) run.exitCode = std::atoi(code.c_str());
    return run;
}

inline ToolRun runTool(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                       const Environment& environment = {}, bool terminal = false,
                       const std::string& workingFolder = {}, const std::string& program = toolPath()) {
    std::string command = toolCommand(arguments, environment, program);
    if (!workingFolder.empty()) command = "cd " + shellQuoted(workingFolder) + " && " + command;
    const std::string out = folder.file("stdout.txt");
    const std::string err = folder.file("stderr.txt");
    const std::string status = folder.file("status.txt");
    std::string shell;
    if (terminal) {
        // script runs the command on a terminal of its own and copies what
        // the terminal shows to its output; the status goes to a file.
        shell = "script -qec " + shellQuoted(command + " 2>" + shellQuoted(err) + "; echo $? >" +
                                             shellQuoted(status)) +
                " /dev/null >" + shellQuoted(out) + " </dev/null";
    } else {
        shell = command + " >" + shellQuoted(out) + " 2>" + shellQuoted(err) + " </dev/null; echo $? >" +
                shellQuoted(status);
    }
    if (std::system(shell.c_str()) == -1) return {};
    return collect(folder);
}

// Runs the tool in the background, waits until `marker` shows up in the file
// `watched` (at most about a minute, as a guard), then sends it the signal
// (a name for kill: TERM, INT) and waits for it to end. A shell starts its
// background jobs with SIGINT ignored; env gives the tool the default back.
inline ToolRun runToolThenTerminate(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                                    const Environment& environment, const std::string& watched,
                                    const std::string& marker, const std::string& signal = "TERM") {
    const std::string shell = "env --default-signal=INT " + toolCommand(arguments, environment) + " >" +
                              shellQuoted(folder.file("stdout.txt")) +
                              " 2>" + shellQuoted(folder.file("stderr.txt")) + " </dev/null & tool=$!; n=0; " +
                              "until grep -qF " + shellQuoted(marker) + " " + shellQuoted(watched) +
                              " 2>/dev/null || [ $n -ge 6000 ]; do sleep 0.01; n=$((n+1)); done; " +
                              "kill -" + signal + " $tool; wait $tool; echo $? >" + shellQuoted(folder.file("status.txt"));
    if (std::system(shell.c_str()) == -1) return {};
    return collect(folder);
}

}  // namespace ToolTest
