// How a producer answers into a caller's buffer, the standard size protocol:
// a NULL buffer asks for the size, a smaller one gets GC_ERR_BUFFER_TOO_SMALL
// with the size needed. Each producer reports a failure its own way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "gentl/ProducerApi.h"

namespace ProducerCommon {

struct AnswerFailure {
    GC_ERROR code;
    std::string text;
};

// Writes `value` (and its type, when typeOut is not null); a failure leaves
// the buffer untouched.
std::optional<AnswerFailure> writeAnswer(INFO_DATATYPE type, const void* value, size_t valueSize,
                                         INFO_DATATYPE* typeOut, void* buffer, size_t* size);

// A handle as text, for messages.
std::string handleText(const void* handle);

}  // namespace ProducerCommon
