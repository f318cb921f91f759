// "Save this frame": the folder given on the command line is the only place
// the page can make the tool write. The page may suggest a plain file name,
// which is checked strictly; otherwise the tool picks one.
#pragma once

#include <filesystem>
#include <string>

#include "tools/view/FrameStore.h"

namespace ViewTool {

struct SaveResult {
    std::string file;   // the name in the folder, on success
    std::string error;  // "" on success
};

class SaveFolder {
public:
    // Empty: saving is off.
    explicit SaveFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool enabled() const { return !folder_.empty(); }
    const std::filesystem::path& path() const { return folder_; }

    // Saves the frame's camera bytes; `name` empty: frame-NUMBER-TIME.png.
    // An existing file is never replaced.
    SaveResult save(const Frame& frame, const std::string& name) const;

    // "" when name is a plain file name the folder takes, else why not.
    static std::string checkName(const std::string& name);

private:
    std::filesystem::path folder_;
};

}  // namespace ViewTool
