// The exception classes of the binding, the grabber and the events. Every
// failure below the exports is one of these; the exports turn them into -1.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"

namespace Corvane {

// text with every control character (below 0x20, and 0x7f) written as an
// escape: a backslash and n, r or t for a line feed, carriage return or tab,
// else a backslash, x and two hex digits. A value from the host, the
// environment or the producer enters a message only this way, so a printed
// message stays on one line and shows what the value really held.
std::string printableText(const std::string& text);

// Misuse or configuration detected by the system itself.
class client_error : public std::runtime_error {
public:
    explicit client_error(const std::string& text);
    ~client_error() override;
};

// The producer file cannot be loaded: "Cannot load PATH", followed by
// ": REASON" when the system gave one (both printable).
class cti_loading_error : public std::runtime_error {
public:
    explicit cti_loading_error(const std::string& path, const std::string& reason = {});
    ~cti_loading_error() override;
};

// A producer name cannot be bound: "Missing symbol NAME in PATH" (the path
// printable).
class missing_gentl_symbol : public std::runtime_error {
public:
    missing_gentl_symbol(const std::string& path, const std::string& name);
    ~missing_gentl_symbol() override;
};

// A producer call failed: "GenTL error CODE" or "GenTL error CODE, TEXT",
// the text printable.
class gentl_error : public std::runtime_error {
public:
    explicit gentl_error(GC_ERROR errorCode);
    gentl_error(GC_ERROR errorCode, const std::string& text);
    ~gentl_error() override;

    GC_ERROR code;
};

// A failing Genapi* call with the producer's typed error arguments. Its code
// is always -10100 and its message "GenTL error -10100, GenApi error code
// CODE": a host may match the whole message, so the arguments stay out of it.
class genapi_error : public gentl_error {
public:
    enum ArgumentKind : int32_t { Text = 0, Integer = 1, Float = 2 };

    explicit genapi_error(int32_t genapiErrorCode);
    ~genapi_error() override;

    // The arguments as a person reads them, to follow the message: ": " and
    // the arguments in order, separated by ", ", texts quoted and printable;
    // empty without arguments. They name the feature, the value refused and
    // its limits, which is what a person needs to correct the call.
    std::string argumentText() const;

    void addText(const std::string& value);
    void addInteger(int64_t value);
    void addFloat(double value);

    int32_t genapiCode;
    std::vector<int32_t> kinds;
    std::vector<uint64_t> positions;
    std::vector<std::string> texts;
    std::vector<int64_t> integers;
    std::vector<double> floats;
};

// The message of error followed, for a genapi_error, by its arguments: what a
// person reads, where a program matches the message alone.
std::string messageWithArguments(const std::exception& error);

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
