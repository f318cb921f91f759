// How a producer answers: into a caller's buffer by the standard size
// protocol (a NULL buffer asks for the size, a smaller one gets
// GC_ERR_BUFFER_TOO_SMALL with the size needed), and what the shared port and
// information code answers before a producer writes it out that way: a typed
// value, or a failure with its GenTL code and last-error text. Each producer
// reports a failure its own way.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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

struct Failure {
    GC_ERROR code = GC_ERR_ERROR;
    std::string message;
};

struct InfoValue {
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    std::vector<unsigned char> bytes;  // a text ends with its NUL

    template <typename T>
    static InfoValue of(INFO_DATATYPE type, T value) {
        InfoValue info{type, std::vector<unsigned char>(sizeof value)};
        std::memcpy(info.bytes.data(), &value, sizeof value);
        return info;
    }
    static InfoValue text(const std::string& value) {
        InfoValue info{INFO_DATATYPE_STRING, std::vector<unsigned char>(value.begin(), value.end())};
        info.bytes.push_back(0);
        return info;
    }
};

using InfoResult = std::variant<InfoValue, Failure>;

inline Failure notImplemented(int32_t command, const char* what) {
    return {GC_ERR_NOT_IMPLEMENTED, std::string(what) + " command " + std::to_string(command) + " is not supported"};
}

}  // namespace ProducerCommon
