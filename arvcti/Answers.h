// How the producer answers: failures with their last-error text, and values
// through the shared size protocol (producer-common/Answers.h).
#pragma once

#include <cstddef>
#include <string>

#include "gentl/ProducerApi.h"
#include "producer-common/Answers.h"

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

using ProducerCommon::handleText;

// "<kind> handle <handle> is not open", for messages.
std::string notOpen(const char* kind, const void* handle);

}  // namespace ArvCti
