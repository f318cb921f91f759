// The PNG encoder of builds without libpng (the Windows build): stb's
// writer, compressing with zlib. It writes 8-bit samples only.
#include "tools/PngWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

// stb's own compressor is slower and compresses less than zlib.
static unsigned char* compressWithZlib(unsigned char* data, int length, int* outLength, int) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* output = static_cast<unsigned char*>(std::malloc(size));
    if (output == nullptr) return nullptr;
    // Fast compression: the file is for looking at, and big frames stay quick.
    if (compress2(output, &size, data, static_cast<uLong>(length), Z_BEST_SPEED) != Z_OK) {
        std::free(output);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return output;
}

#define STBIW_ZLIB_COMPRESS compressWithZlib
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace GrabTool {
namespace {

struct Output {
    std::vector<unsigned char>* bytes;
    bool failed = false;
};

void appendBytes(void* context, void* data, int size) {
    auto* output = static_cast<Output*>(context);
    try {
        const auto* begin = static_cast<const unsigned char*>(data);
        output->bytes->insert(output->bytes->end(), begin, begin + size);
    } catch (...) {
        output->failed = true;  // no exception may cross stb's C frames
    }
}

}  // namespace

bool pngSupports(int depth) { return depth == 8; }

std::vector<unsigned char> encodePng(const PixelFormats::Picture& picture) {
    if (!pngSupports(picture.depth)) throw std::runtime_error("this build writes 8-bit PNG files only");
    std::vector<unsigned char> encoded;
    Output output{&encoded};
    const int written = stbi_write_png_to_func(appendBytes, &output, static_cast<int>(picture.width),
                                               static_cast<int>(picture.height), picture.channels,
                                               picture.bytes.data(), static_cast<int>(picture.rowBytes()));
    if (written == 0 || output.failed) throw std::runtime_error("the PNG encoder failed");
    return encoded;
}

}  // namespace GrabTool
