// Feature and setting values travel as text: strict parsing (the whole text
// must be the number) and the shortest exact formatting.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Bytes per pixel of the pixel formats the camera offers, nullopt for others.
inline std::optional<int64_t> bytesPerPixel(std::string_view format) {
    if (format == "Mono8") return 1;
    if (format == "Mono16") return 2;
    if (format == "RGB8") return 3;
    return std::nullopt;
}

// The standard pixel format codes (BUFFER_INFO_PIXELFORMAT).
inline uint64_t pixelFormatCode(std::string_view format) {
    if (format == "Mono16") return 0x01100007;
    if (format == "RGB8") return 0x02180014;
    return 0x01080001;  // Mono8
}

}  // namespace SimCti
