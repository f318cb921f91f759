// What the shared port and information code answers, before a producer
// writes it out through its own size protocol and error reporting: a typed
// value, or a failure with its GenTL code and last-error text.
#pragma once

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "gentl/ProducerApi.h"

namespace ProducerCommon {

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
