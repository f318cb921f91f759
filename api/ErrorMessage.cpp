/*
 * Turns the details setting into a yes or no, which Corvane_Init stores and failing exports then
 * use to choose their message text.
 */
#include "api/ErrorMessage.h"

#include "gentl/Errors.h"

namespace Vantix {

// The match is exact, so "01" or "true" throws, and Corvane_Init then fails with the earlier
// setting kept and no live state built.
bool genapiDetailsWanted(const std::optional<std::string>& value) {
    if (!value || *value == "0") return false;
    if (*value == "1") return true;
    throw Corvane::client_error(std::string("invalid ") + genapiDetailsVariable + " \"" +
                                Corvane::printableText(*value) +
                                "\": expected 1 (GenApi arguments in messages) or 0");
}

std::string errorMessage(const std::exception& error, bool genapiDetails) {
    return genapiDetails ? Corvane::messageWithArguments(error) : std::string(error.what());
}

}  // namespace Vantix
