// The command line of vantixcam-grab: what to grab, how, and what to do with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ImageFile.h"

namespace GrabTool {

// How each frame is requested; the library's two mode arguments follow from it.
enum class Mode { SoftwareTrigger, CycleStart, Passive };

struct FeatureWrite {
    bool card = false;  // the card's device module instead of the camera
    std::string name;
    std::string value;
};

struct Options {
    // 0: until Ctrl-C (or a termination request).
    int64_t frames = 100;
    // Only the trigger setup, feature writes and reads: no frame grabbed.
    bool setupOnly = false;
    Mode mode = Mode::SoftwareTrigger;
    std::optional<double> exposure;
    // Camera and card writes, in the order given on the command line.
    std::vector<FeatureWrite> writes;
    std::vector<std::string> reads;
    // Card features read before the library opens the camera.
    std::vector<std::string> cardReads;
    // Empty: the producer the CORVANE_* variables name, else the simulated
    // producer next to the tool.
    std::string producer;
    // Only the producer the environment names, never the simulated one.
    bool producerFromEnvironment = false;
    std::optional<int64_t> frameTimeoutMs;
    bool triggerSetup = true;
    // Empty: no frame saved.
    std::string savePath;
    int64_t saveFrames = 1;
    // Save the camera's bytes as they came, whatever the file's extension.
    bool saveRaw = false;
    bool help = false;
    bool version = false;
};

// Largest --frames: every frame's latency is kept for the exact percentiles.
inline constexpr int64_t maximumFrames = 10'000'000;

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name. Accepts "--name value",
// "--name=value" and the short forms "-n value".
ParseResult parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();

const char* modeName(Mode mode);

// How the frames are saved: --raw, else the extension of --save; nullopt
// when nothing is saved.
std::optional<ImageFileType> saveFileType(const Options& options);

// The file name of saved frame `index` (0-based) of `count` saved frames:
// the path itself for one frame, otherwise the index inserted before the
// extension ("grab.png" -> "grab-000003.png").
std::string savedFramePath(const std::string& path, int64_t index, int64_t count);

}  // namespace GrabTool
