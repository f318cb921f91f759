// What a frame of the camera looks like: its size and the layout of a pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace GrabTool {

struct PixelLayout {
    int channels = 0;       // 1 grey, 3 colour
    int bitsPerChannel = 0;  // 8 or 16 (16-bit samples little-endian, as the camera sends them)
};

// The pixel formats the tool knows (Mono8, Mono16, RGB8); nullopt for others.
std::optional<PixelLayout> pixelLayout(const std::string& pixelFormat);

struct ImageFormat {
    int64_t width = 0;
    int64_t height = 0;
    std::string pixelFormat;
    PixelLayout layout;

    int64_t bytesPerRow() const { return width * layout.channels * (layout.bitsPerChannel / 8); }
    int64_t frameBytes() const { return bytesPerRow() * height; }
};

// Builds the format from the camera's texts; an error text in *error when a
// value is not usable (nullopt then).
std::optional<ImageFormat> imageFormat(const std::string& width, const std::string& height,
                                       const std::string& pixelFormat, std::string* error);

}  // namespace GrabTool
