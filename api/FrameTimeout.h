// The bound of the frame wait of Corvane_SetTriggerSoftware, from
// CORVANE_FRAME_TIMEOUT_MS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Vantix {

inline constexpr const char* frameTimeoutVariable = "CORVANE_FRAME_TIMEOUT_MS";
// Used when the variable is unset and the live state commands its frames.
inline constexpr uint64_t defaultFrameTimeoutMilliseconds = 5000;

// Milliseconds to wait for a frame, 0 meaning no bound. value is the
// variable's content (nullopt: unset); commandsFrames is false in passive
// mode, where an unset variable means no bound. Any whole number is taken; one
// beyond 64 bits counts as the largest (the wait is then the longest bounded
// one the clock can express). Anything else throws client_error naming the
// variable.
uint64_t frameTimeoutMilliseconds(const std::optional<std::string>& value, bool commandsFrames);

}  // namespace Vantix
