/*
 * Writes numbers into a stack buffer and cuts the text at result.ptr, as std::to_chars adds no
 * closing zero.
 */
#include "api/FeatureText.h"

#include <charconv>

namespace Vantix {

std::string decimalText(int64_t value) {
    // The longest int64_t text takes 20 characters, sign included.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string exposureText(double exposure) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, exposure, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace Vantix
