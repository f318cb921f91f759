#include "api/FrameTimeout.h"

#include <charconv>
#include <limits>

#include "gentl/Errors.h"

namespace Vantix {

uint64_t frameTimeoutMilliseconds(const std::optional<std::string>& value, bool commandsFrames) {
    if (!value) return commandsFrames ? defaultFrameTimeoutMilliseconds : 0;
    const std::string& text = *value;
    // from_chars alone would accept a leading minus sign for nothing and stop
    // at the first non-digit, so every character is checked as well.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw Corvane::client_error(std::string("invalid ") + frameTimeoutVariable + " \"" + Corvane::printableText(text) +
                                    "\": expected a whole number of milliseconds (0 = no bound)");
    }
    uint64_t milliseconds = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<uint64_t>::max();
    return milliseconds;
}

}  // namespace Vantix
