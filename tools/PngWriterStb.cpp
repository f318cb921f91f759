// The PNG writer of builds without libpng (the Windows build): stb's writer,
// compressing with zlib. It writes 8-bit samples only.
#include "tools/PngWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


// stb's own compressor is slower and compresses less than zlib.
static unsigned char* compressWithZlib(unsigned char* data, int length, int* outLength, int) {
    // compressBound gives the worst case for this length, so compress2 has room even for data that
    // does not shrink; it then sets size to the bytes used.
    uLongf size = compressBound(static_cast<uLong>(length));
    // Taken from malloc because stb releases the result with STBIW_FREE, which is free unless
    // redefined.
    auto* output = static_cast<unsigned char*>(std::malloc(size));
    if (output == nullptr) return nullptr;
    // Fast compression: the file is for looking at, and big frames stay quick.
    if (compress2(output, &size, data, static_cast<uLong>(length), Z_BEST_SPEED) != Z_OK) {
        // A null result makes stb give up, and writePng then reports that the encoder failed.
        std::free(output);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return output;
}

// stb reads these macros while its header is included, so they must stand before it.
#define STBIW_ZLIB_COMPRESS compressWithZlib
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace GrabTool {
namespace {

struct Output {
    std::FILE* file;
    bool failed = false;
};

void writeBytes(void* context, void* data, int size) {
    auto* output = static_cast<Output*>(context);
    if (std::fwrite(data, 1, static_cast<size_t>(size), output->file) != static_cast<size_t>(size)) {
        // stb's callback returns nothing, so a short write is kept here for writePng to find
        // afterwards.
        output->failed = true;
    }
}

}  // namespace

bool pngSupports(const PixelLayout& layout) { return layout.bitsPerChannel == 8; }

std::string writePng(std::FILE* file, const ImageFormat& format, const void* frame) {
    if (!pngSupports(format.layout)) return format.pixelFormat + " frames need PGM";
    Output output{file};
    const int encoded = stbi_write_png_to_func(writeBytes, &output, static_cast<int>(format.width),
                                               static_cast<int>(format.height), format.layout.channels, frame,
                                               static_cast<int>(format.bytesPerRow()));
    if (encoded == 0) return "the PNG encoder failed";
    if (output.failed || std::fflush(file) != 0) return std::strerror(errno);
    return {};
}

}  // namespace GrabTool
