#include "sim/Outputs.h"

#include <cstring>

namespace SimCti {

GC_ERROR writeInfo(Call& call, INFO_DATATYPE type, const void* value, size_t valueSize,
                   INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    if (size == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    if (typeOut != nullptr) *typeOut = type;
    if (buffer == nullptr) {
        *size = valueSize;
        return call.ok();
    }
    if (*size < valueSize) {
        const size_t given = *size;
        *size = valueSize;
        return call.fail(GC_ERR_BUFFER_TOO_SMALL, "a buffer of " + std::to_string(given) +
                                                      " bytes is too small, " +
                                                      std::to_string(valueSize) + " needed");
    }
    std::memcpy(buffer, value, valueSize);
    *size = valueSize;
    return call.ok();
}

GC_ERROR writeInfoString(Call& call, const std::string& text, INFO_DATATYPE* typeOut, void* buffer,
                         size_t* size) {
    return writeInfo(call, INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, typeOut, buffer, size);
}

GC_ERROR writeString(Call& call, const std::string& text, char* buffer, size_t* size) {
    // The call log shows what a size query answered.
    if (buffer == nullptr && size != nullptr) call.output("size=" + std::to_string(text.size() + 1));
    return writeInfo(call, INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, nullptr, buffer, size);
}

}  // namespace SimCti
