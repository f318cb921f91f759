// Feature and setting values travel as text: strict parsing (the whole text
// must be the number) and the shortest exact formatting.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/PixelFormats.h"

namespace SimCti {

inline std::optional<int64_t> parseInteger(std::string_view text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

inline std::optional<double> parseFloat(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

inline std::string formatFloat(double value) {
    char text[64];
    auto [stop, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return "nan";
    return std::string(text, stop);
}

// The standard pixel format code (BUFFER_INFO_PIXELFORMAT); Mono8's for a
// name the camera does not offer.
inline uint64_t pixelFormatCode(std::string_view format) {
    const PixelFormats::Format* known = PixelFormats::find(format);
    return known != nullptr ? known->code : PixelFormats::all[0].code;
}

}  // namespace SimCti
