/*
 * Writes frames as image files into one folder held open as a descriptor, which is -1 until open()
 * succeeds. save() takes or picks a name, checks it, checks that its file type can hold the
 * frame's format, and only then creates the file, so a refusal up to that point leaves nothing on
 * the disk. Errors come back as text, and an empty text means success.
 */
#include "tools/view/SaveFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "tools/ImageFile.h"

namespace ViewTool {

namespace {

constexpr size_t longestName = 100;

// Frame 42 gives frame-YYYYMMDD-HHMMSS-42.png in local time; even a 20-digit number makes only 46
// characters, well within longestName. Saving one frame twice within a second gives the same name,
// and the second save is refused because the file exists.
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
        // isalnum depends on the locale, so bytes from 0x80 up are ruled out first.
        const bool allowed = (c < 0x80 && std::isalnum(c)) || c == '-' || c == '_' || c == '.';
        if (!allowed) return "the name must be " + rule;
    }
    if (!GrabTool::imageFileType(name)) return "the name must be " + rule;
    return {};
}

SaveFolder::~SaveFolder() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::string SaveFolder::open(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot make the save folder " + folder.string() + ": " + error.message();
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return "cannot open the save folder " + folder.string() + ": " + std::strerror(errno);
    // The earlier folder is let go only once the new one is open, so a failed second open() leaves
    // the earlier one in use.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = descriptor;
    folder_ = std::filesystem::absolute(folder, error);
    // Files are made through the descriptor and not through this path, so the path as given will
    // do.
    if (error) folder_ = folder;
    return {};
}

std::FILE* SaveFolder::createFile(const std::string& name, std::string* error) const {
    if (!enabled()) {
        *error = "saving is off: start vantixcam-view with --save-folder FOLDER";
        return nullptr;
    }
    if (std::string refused = checkName(name); !refused.empty()) {
        *error = refused;
        return nullptr;
    }
    // O_EXCL: fails on any existing name, a link included, whatever it
    // points at; O_NOFOLLOW as well, should a system take O_EXCL lightly.
    const int file = ::openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        *error = errno == EEXIST ? name + " exists in the save folder already"
                                 : "cannot write " + name + " in the save folder: " + std::strerror(errno);
        return nullptr;
    }
    // On success the stream owns the descriptor, and fclose closes both. When fdopen fails the
    // descriptor still has to be closed here, and the empty file just made is removed.
    std::FILE* stream = fdopen(file, "wb");
    if (stream == nullptr) {
        *error = "cannot write " + name + " in the save folder: " + std::strerror(errno);
        ::close(file);
        ::unlinkat(descriptor_, name.c_str(), 0);
    }
    return stream;
}

void SaveFolder::removeFile(const std::string& name) const {
    if (enabled()) ::unlinkat(descriptor_, name.c_str(), 0);
}

SaveResult SaveFolder::save(const Frame& frame, const std::string& name) const {
    if (!enabled()) return {{}, "saving is off: start vantixcam-view with --save-folder FOLDER"};
    const std::string file = name.empty() ? pickedName(frame.number) : name;
    if (const std::string error = checkName(file); !error.empty()) return {{}, error};
    const auto type = GrabTool::imageFileType(file);
    if (const std::string error = GrabTool::checkSavable(*type, frame.format); !error.empty()) return {{}, error};
    std::string error;
    std::FILE* stream = createFile(file, &error);
    if (stream == nullptr) return {{}, error};
    std::string failure = GrabTool::writeImage(stream, *type, frame.format, frame.raw.data());
    // Buffered bytes may be written only by fclose, so a full disk can show up here first. The
    // call stands first in the condition so that the stream is closed after a failed write too,
    // whose own message is then kept.
    if (std::fclose(stream) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) {
        // A half-written file would look like a picture; none is left behind.
        removeFile(file);
        return {{}, "cannot write " + file + " in the save folder: " + failure};
    }
    return {file, {}};
}

}  // namespace ViewTool
