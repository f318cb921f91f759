/*
 * Writes one frame as a binary Netpbm file: a short text header, then the samples. If writing the
 * samples, the flush or the close fails, the file is removed and the reason returned.
 */
#include "tools/NetpbmWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/ImageFile.h"

namespace GrabTool {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string writeNetpbm(const std::string& path, const ImageFormat& format, const void* frame) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot write " + path + ": " + std::strerror(errno);
    const bool wide = format.layout.bitsPerChannel == 16;
    std::fprintf(file.get(), "%s\n%lld %lld\n%d\n", format.layout.channels == 3 ? "P6" : "P5",
                 static_cast<long long>(format.width), static_cast<long long>(format.height), wide ? 65535 : 255);
    const auto* bytes = static_cast<const unsigned char*>(frame);
    const auto size = static_cast<size_t>(format.frameBytes());
    bool written;
    if (wide) {
        // The camera's 16-bit samples are little-endian, the file's big-endian.
        std::vector<unsigned char> swapped(size);
        // Swaps the two bytes of each sample: 34 12 in hexadecimal becomes 12 34, the value
        // 0x1234.
        for (size_t i = 0; i + 1 < size; i += 2) {
            swapped[i] = bytes[i + 1];
            swapped[i + 1] = bytes[i];
        }
        written = std::fwrite(swapped.data(), 1, size, file.get()) == size;
    } else {
        written = std::fwrite(bytes, 1, size, file.get()) == size;
    }
    written = written && std::fflush(file.get()) == 0;
    // Kept because fclose may change errno; this value explains a failed write or flush, the later
    // one a failed close.
    const int writeError = errno;
    // release gives up ownership, so FileCloser does not close the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        removePartialFile(path);
        return "cannot write " + path + ": " + std::strerror(error);
    }
    return {};
}

}  // namespace GrabTool
