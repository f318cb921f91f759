/*
 * Finds the first GenApi error code in a message, looks its number up in a table compiled into the
 * program, and puts the meaning behind the number.
 */
#include "tools/GenapiCodes.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace GrabTool {

std::string genapiCodeMeaning(int32_t code) {
    // The table the Python module reads too, made at configure time from
    // python/vantixcam/genapi-codes.txt.
    struct Meaning {
        int32_t code;
        const char* text;
    };
    static constexpr Meaning meanings[] = {
#include "genapi-code-table.inc"
    };
    for (const Meaning& meaning : meanings) {
        if (meaning.code == code) return meaning.text;
    }
    return {};
}

std::string explainGenapiCode(const std::string& message) {
    static constexpr std::string_view marker = "GenApi error code ";
    const auto at = message.find(marker);
    if (at == std::string::npos) return message;
    const char* first = message.data() + at + marker.size();
    const char* last = message.data() + message.size();
    int32_t code = 0;
    // Parsing stops after the last digit, where the meaning goes in; a marker without a number, or
    // one too large for int32_t, leaves the message unchanged.
    const auto [end, error] = std::from_chars(first, last, code);
    if (error != std::errc()) return message;
    const std::string meaning = genapiCodeMeaning(code);
    if (meaning.empty()) return message;
    const auto insertAt = static_cast<size_t>(end - message.data());
    // "GenApi error code 3: x" becomes "GenApi error code 3 (code 3: value out of range): x".
    return message.substr(0, insertAt) + " (code " + std::to_string(code) + ": " + meaning + ")" +
           message.substr(insertAt);
}

}  // namespace GrabTool
