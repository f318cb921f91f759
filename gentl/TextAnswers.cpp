/*
 * Turns raw byte buffers into strings and cuts strings into lines; both functions return copies,
 * so the results do not depend on their input's lifetime.
 */
#include "gentl/TextAnswers.h"

namespace Corvane::Internal {

std::string makeString(const char* buffer, size_t size) {
    if (buffer == nullptr) return {};
    size_t n = size;
    while (n > 0 && buffer[n - 1] == '\0') --n;
    return std::string(buffer, n);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With "a\nb\n" start reaches 4, the text size, and the loop ends with two lines.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace Corvane::Internal
