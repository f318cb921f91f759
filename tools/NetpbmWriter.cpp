/*
 * Writes a short text header and then the whole frame in one block, reordering the bytes of 16-bit
 * samples on the way.
 */
#include "tools/NetpbmWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace GrabTool {

std::string writeNetpbm(std::FILE* file, const ImageFormat& format, const void* frame) {
    const bool wide = format.layout.bitsPerChannel == 16;
    std::fprintf(file, "%s\n%lld %lld\n%d\n", format.layout.channels == 3 ? "P6" : "P5",
                 static_cast<long long>(format.width), static_cast<long long>(format.height), wide ? 65535 : 255);
    const auto* bytes = static_cast<const unsigned char*>(frame);
    const auto size = static_cast<size_t>(format.frameBytes());
    bool written;
    if (wide) {
        // The camera's 16-bit samples are little-endian, the file's big-endian.
        std::vector<unsigned char> swapped(size);
        // The frame is const, so the swap fills a copy: a sample 0x1234 lies in the frame as 34 12
        // and leaves as 12 34.
        for (size_t i = 0; i + 1 < size; i += 2) {
            swapped[i] = bytes[i + 1];
            swapped[i + 1] = bytes[i];
        }
        written = std::fwrite(swapped.data(), 1, size, file) == size;
    } else {
        written = std::fwrite(bytes, 1, size, file) == size;
    }
    // fwrite may only have filled the stdio buffer; the flush makes a full disk show up here.
    if (!written || std::fflush(file) != 0) return std::strerror(errno);
    return {};
}

}  // namespace GrabTool
