/*
 * Checks a frame against its format, brings its samples to one byte each and has libpng write them
 * into a vector in memory. libpng reports errors by a long jump: onError keeps the message in
 * Output and jumps back into encode(), which returns false. displayPng() then frees libpng's
 * structures and only afterwards throws, so C++ exceptions and C jumps stay apart.
 */
#include "tools/view/DisplayPng.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace ViewTool {
namespace {

// Reached by libpng's callbacks both as the error pointer and as the write pointer. It does not
// own bytes, which must outlive the encoding.
struct Output {
    std::vector<unsigned char>* bytes;
    std::string error;
};

// libpng requires that an error handler does not return, hence the jump to the setjmp in encode().
void onError(png_structp png, png_const_charp message) {
    static_cast<Output*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

// Drops warnings, which libpng would otherwise print on the standard error.
void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (...) {
        stored = false;  // no exception may cross libpng's C frames
    }
    // Raised after the catch block has ended, because png_error jumps away and would leave the
    // exception's handling unfinished.
    if (!stored) png_error(png, "out of memory for the picture");
}

// Nothing to flush in memory, but with a null pointer libpng would use its own flush, which takes
// the write pointer for a FILE.
void onFlush(png_structp) {}

// Kept apart so that no object with a destructor lives where setjmp returns.
bool encode(png_structp png, png_infop info, Output* output, uint32_t width, uint32_t height, int colourType,
            png_bytep* rows) {
    // Returns 0 when set and nonzero when onError jumps here, so any failure in the calls below
    // ends as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, output, onWrite, onFlush);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: the picture crosses a local link, many times a second.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// Mono16 (little-endian samples) to 8 bits, the highest sample as 255.
std::vector<unsigned char> scaledMono16(const unsigned char* frame, size_t samples) {
    // The low byte comes first: 0x34, 0x12 gives 0x1234.
    auto sample = [frame](size_t i) { return static_cast<uint32_t>(frame[2 * i] | (frame[2 * i + 1] << 8)); };
    uint32_t highest = 0;
    for (size_t i = 0; i < samples; ++i) highest = std::max(highest, sample(i));
    std::vector<unsigned char> scaled(samples, 0);
    // An all-black frame stays black, and the division below never meets zero.
    if (highest == 0) return scaled;
    // With 4095 as the highest sample, 2048 becomes 2048 * 255 / 4095 = 127. The largest product,
    // 65535 * 255, fits in 32 bits. The scale is found anew for each frame, so equal samples in
    // two frames may show differently.
    for (size_t i = 0; i < samples; ++i) scaled[i] = static_cast<unsigned char>(sample(i) * 255 / highest);
    return scaled;
}

}  // namespace

std::vector<unsigned char> displayPng(const GrabTool::ImageFormat& format, const unsigned char* frame, size_t size) {
    // The row pointers below rely on this check: with the exact size, each row lies inside the
    // frame.
    if (format.width <= 0 || format.height <= 0 || size != static_cast<size_t>(format.frameBytes())) {
        throw std::runtime_error("the frame of " + std::to_string(size) + " bytes does not match " +
                                 std::to_string(format.width) + " x " + std::to_string(format.height) + " " +
                                 format.pixelFormat);
    }
    const auto width = static_cast<size_t>(format.width);
    const auto height = static_cast<size_t>(format.height);
    std::vector<unsigned char> scaled;
    const unsigned char* pixels = frame;
    if (format.layout.bitsPerChannel == 16) {
        scaled = scaledMono16(frame, width * height * static_cast<size_t>(format.layout.channels));
        pixels = scaled.data();
    }
    // Holds for both depths, since 16-bit samples are one byte each by now: 640 pixels of three
    // channels make 1920 bytes.
    const size_t rowBytes = width * static_cast<size_t>(format.layout.channels);
    std::vector<png_bytep> rows(height);
    // libpng's row type is not const, but writing does not change the rows.
    for (size_t row = 0; row < height; ++row) rows[row] = const_cast<png_bytep>(pixels + row * rowBytes);

    std::vector<unsigned char> bytes;
    bytes.reserve(size / 2);
    Output output{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // info is null too when png could not be created, so one test covers both.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng could not start");
    }
    const int colourType = format.layout.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const bool written = encode(png, info, &output, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                colourType, rows.data());
    // Done on success and failure alike, before the throw. The message survives because it lives
    // in output, not in libpng's structure.
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("libpng: " + (output.error.empty() ? std::string("failed") : output.error));
    return bytes;
}

}  // namespace ViewTool
