// "Save this frame": the folder given on the command line is the only place
// the page can make the tool write. The page may suggest a plain file name,
// which is checked strictly; otherwise the tool picks one.
#pragma once

#include <cstdio>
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
    // Saving is off until open().
    SaveFolder() = default;
    ~SaveFolder();
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    // Makes the folder if missing and keeps it open: every file is made
    // relative to that folder, so renaming the folder or replacing a part of
    // its path with a link later changes nothing. "" or why not.
    std::string open(const std::filesystem::path& folder);

    bool enabled() const { return descriptor_ >= 0; }
    const std::filesystem::path& path() const { return folder_; }

    // A new file `name` (a name checkName takes) in the folder, open for
    // writing: made exclusively and never through a link, so an existing
    // file, or a link of that name to anywhere, is never written. nullptr
    // with *error set otherwise.
    std::FILE* createFile(const std::string& name, std::string* error) const;
    // Removes a file that createFile made (one written only in part).
    void removeFile(const std::string& name) const;

    // Saves the frame's camera bytes; `name` empty: frame-NUMBER-TIME.png.
    SaveResult save(const Frame& frame, const std::string& name) const;

    // "" when name is a plain file name the folder takes, else why not.
    static std::string checkName(const std::string& name);

private:
    std::filesystem::path folder_;
    int descriptor_ = -1;
};

}  // namespace ViewTool
