/*
 * Puts words to the number in a library message: explainGenapiCode finds the first marker, reads
 * the number behind it and asks genapiCodeMeaning for the text, and hands the message back as it
 * came when a step yields nothing.
 */
#include "tools/GenapiCodes.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

namespace GrabTool {

std::string genapiCodeMeaning(int32_t code) {
    // The codes as the simulated producer numbers them (sim/LastError.h).
    static const std::array<const char*, 10> meanings = {
        "unknown feature",       "wrong type for the feature", "value out of range", "feature not writable",
        "invalid value",         "not writable while acquiring", "invalid module handle",
        "invalid argument",      "value too long",              "unknown query"};
    // Codes count from 1, so a meaning's place in the table is its code: 0, negatives and 11
    // upwards give "".
    if (code < 1 || code > static_cast<int32_t>(meanings.size())) return {};
    return meanings[static_cast<size_t>(code - 1)];
}

std::string explainGenapiCode(const std::string& message) {
    static constexpr std::string_view marker = "GenApi error code ";
    const auto at = message.find(marker);
    if (at == std::string::npos) return message;
    const char* first = message.data() + at + marker.size();
    const char* last = message.data() + message.size();
    int32_t code = 0;
    const auto [end, error] = std::from_chars(first, last, code);
    if (error != std::errc()) return message;
    const std::string meaning = genapiCodeMeaning(code);
    if (meaning.empty()) return message;
    // from_chars leaves end just past the last digit, so "code 3, Width" becomes "code 3 (code 3:
    // value out of range), Width".
    const auto insertAt = static_cast<size_t>(end - message.data());
    return message.substr(0, insertAt) + " (code " + std::to_string(code) + ": " + meaning + ")" +
           message.substr(insertAt);
}

}  // namespace GrabTool
