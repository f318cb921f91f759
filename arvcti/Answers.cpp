/*
 * Turns each outcome of the producer into a GC_ERROR. A failure stores its text as the last error
 * before its code goes back, so callers can write "return fail(...)"; values and texts pass
 * through one shared writer, and a failure there takes the same path through fail.
 */
#include "arvcti/Answers.h"

#include "producer-common/LastError.h"

namespace ArvCti {

GC_ERROR fail(GC_ERROR code, const std::string& text) {
    ProducerCommon::setLastError(code, text);
    return code;
}

GC_ERROR answerInfo(INFO_DATATYPE type, const void* value, size_t valueSize, INFO_DATATYPE* typeOut, void* buffer,
                    size_t* size) {
    if (auto failure = ProducerCommon::writeAnswer(type, value, valueSize, typeOut, buffer, size)) {
        return fail(failure->code, failure->text);
    }
    return GC_ERR_SUCCESS;
}

// The size includes the terminating NUL, so "Mono8" answers 6 bytes and an empty text 1.
GC_ERROR answerInfoText(const std::string& text, INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    return answerInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, typeOut, buffer, size);
}

GC_ERROR answerText(const std::string& text, char* buffer, size_t* size) {
    return answerInfo(INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, nullptr, buffer, size);
}

std::string notOpen(const char* kind, const void* handle) {
    return std::string(kind) + " handle " + handleText(handle) + " is not open";
}

}  // namespace ArvCti
