#include "arvcti/Answers.h"

#include <cstdio>
#include <cstring>

#include "sim/LastError.h"

namespace ArvCti {

GC_ERROR fail(GC_ERROR code, const std::string& text) {
    SimCti::setLastError(code, text);
    return code;
}

GC_ERROR answerInfo(INFO_DATATYPE type, const void* value, size_t valueSize, INFO_DATATYPE* typeOut, void* buffer,
                    size_t* size) {
    if (size == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    if (typeOut != nullptr) *typeOut = type;
    if (buffer == nullptr) {
        *size = valueSize;
        return GC_ERR_SUCCESS;
    }
    if (*size < valueSize) {
        const size_t given = *size;
        *size = valueSize;
        return fail(GC_ERR_BUFFER_TOO_SMALL, "a buffer of " + std::to_string(given) + " bytes is too small, " +
                                                 std::to_string(valueSize) + " needed");
    }
    std::memcpy(buffer, value, valueSize);
    *size = valueSize;
    return GC_ERR_SUCCESS;
}

GC_ERROR answerInfoText(const std::string& text, INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    return answerInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, typeOut, buffer, size);
}

GC_ERROR answerText(const std::string& text, char* buffer, size_t* size) {
    return answerInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, nullptr, buffer, size);
}

std::string handleText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

}  // namespace ArvCti
