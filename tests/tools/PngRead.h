// Reads a PNG file back into the camera's own byte layout, to compare what the
// tool saved with the frame the camera sent.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ToolTest {

struct PngImage {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    // Rows top to bottom; 16-bit samples little-endian, as the camera sends them.
    std::vector<unsigned char> bytes;
};

// libpng's part alone: its errors jump back to the setjmp here, in a
// function that holds no C++ object a jump could skip.
inline bool readPngRows(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    return true;
}

inline PngImage readPng(const std::string& path) {
    PngImage image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        image.error = "cannot open " + path;
        return image;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || !readPngRows(png, info, file)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        image.error = "libpng cannot read " + path;
        return image;
    }
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (uint32_t row = 0; row < image.height; ++row) {
        image.bytes.insert(image.bytes.end(), rows[row], rows[row] + rowBytes);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    image.ok = true;
    return image;
}

}  // namespace ToolTest
