#include "tools/LibraryOutput.h"

#include <fcntl.h>
#include <sys/stat.h>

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

namespace {

// A new file only its user may read: created exclusively (never an existing
// file or a link another user planted under the name), and gone when the
// tool ends.
std::FILE* createPrivateFile(const std::filesystem::path& path) {
#ifdef _WIN32
    const int descriptor = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                                  _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* file = _fdopen(descriptor, "w+b");
#else
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return nullptr;
    // Open, the file needs no name: nobody else can open it, and nothing is
    // left behind however the tool ends.
    ::unlink(path.c_str());
    std::FILE* file = fdopen(descriptor, "w+b");
#endif
    if (file == nullptr) close(descriptor);
    return file;
}

}  // namespace

LibraryOutput::LibraryOutput() {
    std::random_device random;
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error) return;
    // A few names: one taken (by chance or on purpose) is never reused.
    for (int attempt = 0; attempt < 8 && file_ == nullptr; ++attempt) {
        file_ = createPrivateFile(folder / ("vantixcam-grab-" + std::to_string(random()) + "-" +
                                            std::to_string(random()) + ".txt"));
    }
}

LibraryOutput::~LibraryOutput() {
    if (file_ != nullptr) std::fclose(file_);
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
