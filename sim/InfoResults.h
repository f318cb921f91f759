// Writes a shared information answer (a typed value or a failure) through
// the producer's size protocol and last-error reporting.
#pragma once

#include <variant>

#include "producer-common/Answers.h"
#include "sim/Call.h"
#include "sim/Outputs.h"

namespace SimCti {

inline GC_ERROR writeInfoResult(Call& call, const ProducerCommon::InfoResult& result, INFO_DATATYPE* type,
                                void* buffer, size_t* size) {
    if (const auto* failure = std::get_if<ProducerCommon::Failure>(&result)) {
        return call.fail(failure->code, failure->message);
    }
    const auto& value = std::get<ProducerCommon::InfoValue>(result);
    return writeInfo(call, value.type, value.bytes.data(), value.bytes.size(), type, buffer, size);
}

}  // namespace SimCti
