/*
 * Copies a producer's answer into the caller's buffer, or reports the size it needs, and formats
 * handles for messages.
 */
#include "producer-common/Answers.h"

#include <cstdio>
#include <cstring>

namespace ProducerCommon {

std::optional<AnswerFailure> writeAnswer(INFO_DATATYPE type, const void* value, size_t valueSize,
                                         INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    if (size == nullptr) return AnswerFailure{GC_ERR_INVALID_PARAMETER, "the size pointer is null"};
    // Set before the size checks, so a size query or a buffer that is too small still learns the
    // type.
    if (typeOut != nullptr) *typeOut = type;
    if (buffer == nullptr) {
        *size = valueSize;
        return std::nullopt;
    }
    if (*size < valueSize) {
        // Kept for the message, since *size is overwritten next: with 4 given and 8 needed, the
        // caller reads back 8 and the text names both.
        const size_t given = *size;
        *size = valueSize;
        return AnswerFailure{GC_ERR_BUFFER_TOO_SMALL, "a buffer of " + std::to_string(given) +
                                                          " bytes is too small, " + std::to_string(valueSize) +
                                                          " needed"};
    }
    std::memcpy(buffer, value, valueSize);
    *size = valueSize;
    return std::nullopt;
}

std::string handleText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

}  // namespace ProducerCommon
