/*
 * Turns the camera's texts for size and pixel format into a checked ImageFormat, or into an error
 * text with the values at fault. Both sides are parsed before the pixel format is looked up, so a
 * bad size is what gets reported when both are wrong.
 */
#include "tools/ImageFormat.h"

#include <charconv>
#include <system_error>

namespace GrabTool {

std::optional<PixelLayout> pixelLayout(const std::string& pixelFormat) {
    if (pixelFormat == "Mono8") return PixelLayout{1, 8};
    if (pixelFormat == "Mono16") return PixelLayout{1, 16};
    if (pixelFormat == "RGB8") return PixelLayout{3, 8};
    return std::nullopt;
}

namespace {

// Image sides above this are surely a wrong answer, and the product of two of
// them stays far from overflowing.
constexpr int64_t maximumSide = 1 << 20;

std::optional<int64_t> parseSide(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no spaces and stops at the first character that is not part of the number,
    // so " 640" and "640 " are refused, as are an empty text, 0 and 1048577.
    if (error != std::errc() || stop != end || value <= 0 || value > maximumSide) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ImageFormat> imageFormat(const std::string& width, const std::string& height,
                                       const std::string& pixelFormat, std::string* error) {
    ImageFormat format;
    auto w = parseSide(width);
    auto h = parseSide(height);
    if (!w || !h) {
        *error = "the camera's Width \"" + width + "\" and Height \"" + height +
                 "\" are not both whole numbers from 1 to " + std::to_string(maximumSide);
        return std::nullopt;
    }
    auto layout = pixelLayout(pixelFormat);
    if (!layout) {
        *error = "the camera's PixelFormat \"" + pixelFormat + "\" is not one of Mono8, Mono16, RGB8";
        return std::nullopt;
    }
    // Filled only after the checks have passed; 640 x 480 in Mono16 gives 1280 bytes per row and
    // 614400 per frame.
    format.width = *w;
    format.height = *h;
    format.pixelFormat = pixelFormat;
    format.layout = *layout;
    return format;
}

}  // namespace GrabTool
