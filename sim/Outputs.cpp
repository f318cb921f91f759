/*
 * Passes the caller's buffer arguments to ProducerCommon::writeAnswer and reports the outcome
 * through the Call; both string writers go through writeInfo and so share its size protocol.
 */
#include "sim/Outputs.h"

#include "producer-common/Answers.h"

namespace SimCti {

GC_ERROR writeInfo(Call& call, INFO_DATATYPE type, const void* value, size_t valueSize,
                   INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    if (auto failure = ProducerCommon::writeAnswer(type, value, valueSize, typeOut, buffer, size)) {
        return call.fail(failure->code, failure->text);
    }
    return call.ok();
}

GC_ERROR writeInfoString(Call& call, const std::string& text, INFO_DATATYPE* typeOut, void* buffer,
                         size_t* size) {
    // The size counts the terminating null, so "CXP" is answered as 4 bytes.
    return writeInfo(call, INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, typeOut, buffer, size);
}

GC_ERROR writeString(Call& call, const std::string& text, char* buffer, size_t* size) {
    // The call log shows what a size query answered.
    if (buffer == nullptr && size != nullptr) call.output("size=" + std::to_string(text.size() + 1));
    return writeInfo(call, INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, nullptr, buffer, size);
}

}  // namespace SimCti
