// The exception classes of the binding, the grabber and the events. Every
// failure below the exports is one of these; the exports turn them into -1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"

namespace Corvane {

// Misuse or configuration detected by the system itself.
class client_error : public std::runtime_error {
public:
    explicit client_error(const std::string& text);
    ~client_error() override;
};

// The producer file cannot be loaded: "Cannot load PATH", followed by
// ": REASON" when the system gave one.
class cti_loading_error : public std::runtime_error {
public:
    explicit cti_loading_error(const std::string& path, const std::string& reason = {});
    ~cti_loading_error() override;
};

// A producer name cannot be bound: "Missing symbol NAME in PATH".
class missing_gentl_symbol : public std::runtime_error {
public:
    missing_gentl_symbol(const std::string& path, const std::string& name);
    ~missing_gentl_symbol() override;
};

// A producer call failed: "GenTL error CODE" or "GenTL error CODE, TEXT".
class gentl_error : public std::runtime_error {
public:
    explicit gentl_error(GC_ERROR errorCode);
    gentl_error(GC_ERROR errorCode, const std::string& text);
    ~gentl_error() override;

    GC_ERROR code;
};

// A failing Genapi* call with the producer's typed error arguments. Its code
// is always -10100. The message carries the arguments after the GenApi code,
// in order (texts quoted): they name the feature, the value refused and its
// limits, which is what a person needs to correct the call.
class genapi_error : public gentl_error {
public:
    enum ArgumentKind : int32_t { Text = 0, Integer = 1, Float = 2 };

    explicit genapi_error(int32_t genapiErrorCode);
    ~genapi_error() override;
    const char* what() const noexcept override { return message_.c_str(); }

    void addText(const std::string& value);
    void addInteger(int64_t value);
    void addFloat(double value);

    int32_t genapiCode;
    std::vector<int32_t> kinds;
    std::vector<uint64_t> positions;
    std::vector<std::string> texts;
    std::vector<int64_t> integers;
    std::vector<double> floats;

private:
    void appendToMessage(const std::string& shown);

    std::string message_;
};

class unexpected_data_type : public std::runtime_error {
public:
    explicit unexpected_data_type(int32_t type);
    ~unexpected_data_type() override;

    int32_t dataType;
};

class unexpected_data_size : public std::runtime_error {
public:
    unexpected_data_size(uint64_t expectedSize, uint64_t actualSize);
    ~unexpected_data_size() override;

    uint64_t expected;
    uint64_t actual;
};

}  // namespace Corvane
