/*
 * Turns the texts a camera gives for its width, height and pixel format into a checked
 * ImageFormat. Both sides go through parseSide and the format name is looked up in the
 * PixelFormats table; the first check that fails fills the error text and yields nullopt. A
 * returned format therefore has sides from 1 to maximumSide and a layout pointer that is not null.
 */
#include "tools/ImageFormat.h"

#include <charconv>
#include <system_error>

namespace GrabTool {

namespace {

// Image sides above this are surely a wrong answer, and the product of two of
// them stays far from overflowing.
constexpr int64_t maximumSide = 1 << 20;

std::optional<int64_t> parseSide(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so "640px" parses as 640 and is
    // refused because stop is not the end. Empty text and overflow set error.
    if (error != std::errc() || stop != end || value <= 0 || value > maximumSide) return std::nullopt;
    return value;
}

}  // namespace

std::string knownPixelFormats() {
    std::string names;
    for (const auto& format : PixelFormats::all) {
        if (!names.empty()) names += ", ";
        names += format.name;
    }
    return names;
}

std::optional<ImageFormat> imageFormat(const std::string& width, const std::string& height,
                                       const std::string& pixelFormat, std::string* error) {
    ImageFormat format;
    auto w = parseSide(width);
    auto h = parseSide(height);
    // Both sides are parsed first, so one message can quote both.
    if (!w || !h) {
        *error = "the camera's Width \"" + width + "\" and Height \"" + height +
                 "\" are not both whole numbers from 1 to " + std::to_string(maximumSide);
        return std::nullopt;
    }
    const PixelFormats::Format* pixel = PixelFormats::find(pixelFormat);
    if (pixel == nullptr) {
        *error = "the camera's PixelFormat \"" + pixelFormat + "\" is not one the tool reads (" +
                 knownPixelFormats() + ")";
        return std::nullopt;
    }
    format.width = *w;
    format.height = *h;
    format.pixelFormat = pixelFormat;
    format.pixel = pixel;
    return format;
}

}  // namespace GrabTool
