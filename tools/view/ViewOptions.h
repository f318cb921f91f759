// The command line of vantixcam-view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/GrabOptions.h"

namespace ViewTool {

struct ViewOptions {
    std::string listen = "127.0.0.1";
    int port = 8080;  // 0: a free port, printed at the start
    GrabTool::Mode mode = GrabTool::Mode::SoftwareTrigger;
    bool triggerSetup = true;
    // Empty: the simulated producer next to the tool.
    std::string producer;
    bool producerFromEnvironment = false;
    std::optional<int64_t> frameTimeoutMs;
    // Empty: saving is off.
    std::string saveFolder;
    bool help = false;
    bool version = false;
};

struct ViewParseResult {
    ViewOptions options;
    std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name ("--name value", "--name=value").
ViewParseResult parseViewOptions(const std::vector<std::string>& arguments);

std::string viewUsageText();

// Whether the address is this machine's loopback (127.x.y.z, ::1, localhost).
bool isLoopback(const std::string& address);

}  // namespace ViewTool
