#include "tools/view/SaveFolder.h"

#include <cctype>
#include <ctime>
#include <system_error>

#include "tools/ImageFile.h"

namespace ViewTool {

namespace {

constexpr size_t longestName = 100;

std::string pickedName(uint64_t number) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return "frame-" + std::string(stamp) + "-" + std::to_string(number) + ".png";
}

}  // namespace

std::string SaveFolder::checkName(const std::string& name) {
    // Letters, digits, '-', '_' and '.', beginning with a letter or digit:
    // no folder part, no "..", no hidden file, nothing the shell or another
    // system reads differently.
    const std::string rule = "a file name of up to " + std::to_string(longestName) +
                             " letters, digits, '-', '_' and '.', beginning with a letter or digit and ending in "
                             ".png, .pgm, .ppm or .raw";
    if (name.empty() || name.size() > longestName || !std::isalnum(static_cast<unsigned char>(name[0]))) {
        return "the name must be " + rule;
    }
    for (unsigned char c : name) {
        const bool allowed = (c < 0x80 && std::isalnum(c)) || c == '-' || c == '_' || c == '.';
        if (!allowed) return "the name must be " + rule;
    }
    if (!GrabTool::imageFileType(name)) return "the name must be " + rule;
    return {};
}

SaveResult SaveFolder::save(const Frame& frame, const std::string& name) const {
    if (!enabled()) return {{}, "saving is off: start vantixcam-view with --save-folder FOLDER"};
    const std::string file = name.empty() ? pickedName(frame.number) : name;
    if (const std::string error = checkName(file); !error.empty()) return {{}, error};
    const auto type = GrabTool::imageFileType(file);
    if (const std::string error = GrabTool::checkSavable(*type, frame.format); !error.empty()) return {{}, error};
    const std::filesystem::path path = folder_ / file;
    std::error_code error;
    // symlink_status: a link of that name counts as a file, whatever it points at.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return {{}, file + " exists in the save folder already"};
    }
    if (const std::string failure = GrabTool::writeImage(path.string(), *type, frame.format, frame.raw.data());
        !failure.empty()) {
        return {{}, failure};
    }
    return {file, {}};
}

}  // namespace ViewTool
