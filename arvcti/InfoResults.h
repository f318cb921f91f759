// Writes a shared information answer (a typed value or a failure) through
// the producer's size protocol and last-error reporting.
#pragma once

#include <variant>

#include "arvcti/Answers.h"
#include "producer-common/Answers.h"

namespace ArvCti {

inline GC_ERROR answerResult(const ProducerCommon::InfoResult& result, INFO_DATATYPE* type, void* buffer,
                             size_t* size) {
    if (const auto* failure = std::get_if<ProducerCommon::Failure>(&result)) return fail(failure->code, failure->message);
    const auto& value = std::get<ProducerCommon::InfoValue>(result);
    return answerInfo(value.type, value.bytes.data(), value.bytes.size(), type, buffer, size);
}

}  // namespace ArvCti
