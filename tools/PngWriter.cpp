// The PNG writer on libpng.
#include "tools/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace GrabTool {

// libpng writes every layout the tool knows, 16-bit grey included.
bool pngSupports(const PixelLayout&) { return true; }

namespace {

// libpng reports errors through longjmp by default; this handler keeps the
// text so that the caller can say what went wrong.
void onPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text != nullptr) *text = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Kept apart from writePng so that no C++ object with a destructor lives in
// the frame that setjmp returns to.
bool writeRows(png_structp png, png_infop info, std::FILE* file, const ImageFormat& format,
               png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    const int colourType = format.layout.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(format.width), static_cast<png_uint_32>(format.height),
                 format.layout.bitsPerChannel, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Fast compression: the file is for looking at, and big frames stay quick.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // The camera's 16-bit samples are little-endian, PNG's big-endian.
    if (format.layout.bitsPerChannel == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string writePng(std::FILE* file, const ImageFormat& format, const void* frame) {
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "libpng could not start";
    }

    std::vector<png_bytep> rows(static_cast<size_t>(format.height));
    auto* bytes = static_cast<png_bytep>(const_cast<void*>(frame));
    for (size_t row = 0; row < rows.size(); ++row) {
        rows[row] = bytes + row * static_cast<size_t>(format.bytesPerRow());
    }
    const bool written = writeRows(png, info, file, format, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!written) return error.empty() ? "libpng failed" : error;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) return std::strerror(errno);
    return {};
}

}  // namespace GrabTool
