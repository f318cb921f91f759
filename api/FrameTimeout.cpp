#include "api/FrameTimeout.h"

#include <charconv>

#include "gentl/Errors.h"

namespace Vantix {

uint32_t frameTimeoutMilliseconds(const std::optional<std::string>& value, bool commandsFrames) {
    if (!value) return commandsFrames ? defaultFrameTimeoutMilliseconds : 0;
    const std::string& text = *value;
    uint32_t milliseconds = 0;
    // from_chars alone would accept a leading minus sign for nothing and stop
    // at the first non-digit, so every character is checked as well.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (!digitsOnly || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw Corvane::client_error(std::string("invalid ") + frameTimeoutVariable + " \"" + text +
                                    "\": expected a whole number of milliseconds up to 4294967295"
                                    " (0 = no bound)");
    }
    return milliseconds;
}

}  // namespace Vantix
