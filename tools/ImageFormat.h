// What a frame of the camera looks like: its size and its pixel format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/PixelFormats.h"

namespace GrabTool {

struct ImageFormat {
    int64_t width = 0;
    int64_t height = 0;
    std::string pixelFormat;
    const PixelFormats::Format* pixel = nullptr;  // the layout of pixelFormat

    int64_t frameBytes() const { return pixel == nullptr ? 0 : PixelFormats::frameBytes(*pixel, width * height); }
};

// The names of the formats the tools read, comma-separated, for messages.
std::string knownPixelFormats();

// Builds the format from the camera's texts; an error text in *error when a
// value is not usable (nullopt then).
std::optional<ImageFormat> imageFormat(const std::string& width, const std::string& height,
                                       const std::string& pixelFormat, std::string* error);

}  // namespace GrabTool
