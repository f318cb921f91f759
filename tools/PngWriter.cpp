// The PNG encoder on libpng.
#include "tools/PngWriter.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace GrabTool {

// libpng writes 8- and 16-bit pictures alike.
bool pngSupports(int) { return true; }

namespace {

struct Output {
    std::vector<unsigned char>* bytes;
    std::string error;
};

// libpng reports errors through longjmp by default; this handler keeps the
// text so that the caller can say what went wrong.
void onError(png_structp png, png_const_charp message) {
    static_cast<Output*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (...) {
        stored = false;  // no exception may cross libpng's C frames
    }
    if (!stored) png_error(png, "out of memory for the picture");
}

void onFlush(png_structp) {}

// Kept apart so that no object with a destructor lives where setjmp returns.
bool encode(png_structp png, png_infop info, Output* output, const PixelFormats::Picture& picture, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, output, onWrite, onFlush);
    const int colourType = picture.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 picture.depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (picture.depth == 16 && picture.significantBits < 16) {
        // Samples shifted to the top of 16 bits: the file says how many bits
        // the camera gave, so that a reader can take them back.
        png_color_8 significant{};
        significant.red = significant.green = significant.blue = significant.gray =
            static_cast<png_byte>(picture.significantBits);
        png_set_sBIT(png, info, &significant);
    }
    // Speed over size: frames are for looking at, and big or many frames stay quick.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // The picture's 16-bit samples are little-endian, PNG's big-endian.
    if (picture.depth == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<unsigned char> encodePng(const PixelFormats::Picture& picture) {
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    auto* bytes = const_cast<png_bytep>(picture.bytes.data());
    for (size_t row = 0; row < rows.size(); ++row) rows[row] = bytes + row * picture.rowBytes();

    std::vector<unsigned char> encoded;
    encoded.reserve(picture.bytes.size() / 2);
    Output output{&encoded, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    const bool written = encode(png, info, &output, picture, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("libpng: " + (output.error.empty() ? std::string("failed") : output.error));
    return encoded;
}

}  // namespace GrabTool
