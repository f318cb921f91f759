// What a failed export prints: the error's own message, and with
// CORVANE_GENAPI_DETAILS=1 the producer's GenApi arguments after it.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace Vantix {

inline constexpr const char* genapiDetailsVariable = "CORVANE_GENAPI_DETAILS";

// Whether GenApi arguments join the messages. value is the variable's
// content (nullopt: unset, meaning no); "1" means yes, "0" no; anything else
// throws client_error naming the variable.
bool genapiDetailsWanted(const std::optional<std::string>& value);

// The message of error; for a genapi_error with genapiDetails, followed by
// its arguments.
std::string errorMessage(const std::exception& error, bool genapiDetails);

}  // namespace Vantix
