// Which producer file to load, from the environment.
#include <optional>
#include <string>
#include <string_view>

#include "gentl/Errors.h"
#include "gentl/GenTL.h"
#include "platform/Platform.h"

namespace Corvane {

namespace {

// Only the ASCII letters fold, so that the host's locale changes nothing.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal over the whole length, ASCII letters compared in lower case.
bool sameWordIgnoringCase(std::string_view value, std::string_view word) {
    if (value.size() != word.size()) return false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (asciiLower(value[i]) != asciiLower(word[i])) return false;
    }
    return true;
}

}  // namespace

std::string defaultCtiPath() {
    const std::optional<std::string> choice = Platform::environmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER");
    if (!choice) return ctiPathFromEnv("CORVANE_COAXPRESS_GENTL64_CTI");
    if (sameWordIgnoringCase(*choice, "gige")) return ctiPathFromEnv("CORVANE_GIGE_GENTL64_CTI");
    if (sameWordIgnoringCase(*choice, "coaxpress")) return ctiPathFromEnv("CORVANE_COAXPRESS_GENTL64_CTI");
    throw client_error("unknown CORVANE_DEFAULT_GENTL_PRODUCER: " + printableText(*choice));
}

std::string ctiPathFromEnv(const char* variable) {
    const std::optional<std::string> path = Platform::environmentVariable(variable);
    if (!path || path->empty()) throw client_error(std::string(variable) + " is not set");
    return *path;
}

}  // namespace Corvane
