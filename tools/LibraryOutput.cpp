/*
 * Points the descriptor behind stdout at a temporary file between begin and end, then reads the
 * file back. A savedOutput_ of -1 means that no redirection is active, and end then returns an
 * empty text.
 */
#include "tools/LibraryOutput.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#define ftruncate _chsize
#else
#include <unistd.h>
#endif

namespace GrabTool {

LibraryOutput::LibraryOutput() {
    std::random_device random;
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    path_ = (folder / ("vantixcam-grab-" + std::to_string(random()) + "-" + std::to_string(random()) + ".txt")).string();
    file_ = std::fopen(path_.c_str(), "w+b");
}

LibraryOutput::~LibraryOutput() {
    if (file_ == nullptr) return;
    // Closed before the removal, since Windows normally refuses to remove an open file.
    std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void LibraryOutput::begin() {
    if (file_ == nullptr) return;
    // Text the tool has already buffered has to leave now, or it would end up in the file.
    std::fflush(stdout);
    savedOutput_ = dup(fileno(stdout));
    if (savedOutput_ < 0) return;
    // An empty file for each call.
    std::rewind(file_);
    if (ftruncate(fileno(file_), 0) != 0 || dup2(fileno(file_), fileno(stdout)) < 0) {
        close(savedOutput_);
        savedOutput_ = -1;
    }
}

std::string LibraryOutput::end() {
    if (savedOutput_ < 0) return {};
    // Text still in the buffer has to reach the file before the descriptor is switched back.
    std::fflush(stdout);
    dup2(savedOutput_, fileno(stdout));
    close(savedOutput_);
    savedOutput_ = -1;
    std::string text;
    std::rewind(file_);
    std::vector<char> chunk(4096);
    for (size_t read; (read = std::fread(chunk.data(), 1, chunk.size(), file_)) > 0;) text.append(chunk.data(), read);
    return text;
}

}  // namespace GrabTool
