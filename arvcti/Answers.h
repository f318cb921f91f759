// How the producer answers: failures with their last-error text, and values
// through the standard size protocol (a NULL buffer asks for the size, a
// smaller one gets GC_ERR_BUFFER_TOO_SMALL with the size needed).
#pragma once

#include <cstddef>
#include <string>

#include "gentl/ProducerApi.h"

namespace ArvCti {

GC_ERROR fail(GC_ERROR code, const std::string& text);

GC_ERROR answerInfo(INFO_DATATYPE type, const void* value, size_t valueSize, INFO_DATATYPE* typeOut, void* buffer,
                    size_t* size);
GC_ERROR answerInfoText(const std::string& text, INFO_DATATYPE* typeOut, void* buffer, size_t* size);
template <typename T>
GC_ERROR answerInfoValue(INFO_DATATYPE type, T value, INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    return answerInfo(type, &value, sizeof value, typeOut, buffer, size);
}
// IDs and feature values: the same protocol without a type.
GC_ERROR answerText(const std::string& text, char* buffer, size_t* size);

// A handle as text, for messages.
std::string handleText(const void* handle);

}  // namespace ArvCti
