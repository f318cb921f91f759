/*
 * Composes the texts of the exceptions at construction, next to the raw codes and sizes that
 * handlers read as fields. Most texts are then fixed inside std::runtime_error. genapi_error
 * differs: its text has to grow as arguments arrive, so it keeps its own copy in message_ and its
 * what() returns that. GenTLImpl::throwGenapiError creates one, adds the producer's arguments in
 * order and only then throws it.
 */
#include "gentl/Errors.h"

#include <charconv>
#include <cmath>

namespace Corvane {

namespace {

std::string loadingMessage(const std::string& path, const std::string& reason) {
    std::string message = "Cannot load " + path;
    if (!reason.empty()) message += ": " + reason;
    return message;
}

// A producer's text enters the message up to this length; the exception
// keeps it whole.
constexpr size_t longestShownText = 256;

std::string quotedText(const std::string& text) {
    if (text.size() <= longestShownText) return "\"" + text + "\"";
    return "\"" + text.substr(0, longestShownText) + "...\"";
}

// Whole limits as whole numbers (1000000, not 1e+06), others in their
// shortest exact form.
std::string shortestFloat(double value) {
    // The 1e15 bound keeps the cast within int64_t, and the finite test keeps infinities and NaN
    // away from it. So 1000000.0 gives "1000000", while 0.5 goes on to to_chars.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

client_error::client_error(const std::string& text) : std::runtime_error(text) {}
client_error::~client_error() = default;

cti_loading_error::cti_loading_error(const std::string& path, const std::string& reason)
    : std::runtime_error(loadingMessage(path, reason)) {}
cti_loading_error::~cti_loading_error() = default;

missing_gentl_symbol::missing_gentl_symbol(const std::string& path, const std::string& name)
    : std::runtime_error("Missing symbol " + name + " in " + path) {}
missing_gentl_symbol::~missing_gentl_symbol() = default;

gentl_error::gentl_error(GC_ERROR errorCode)
    : std::runtime_error("GenTL error " + std::to_string(errorCode)), code(errorCode) {}
gentl_error::gentl_error(GC_ERROR errorCode, const std::string& text)
    : std::runtime_error("GenTL error " + std::to_string(errorCode) + ", " + text), code(errorCode) {}
gentl_error::~gentl_error() = default;

// The base's what() is named explicitly: the override would read message_ before it is
// constructed.
genapi_error::genapi_error(int32_t genapiErrorCode)
    : gentl_error(GC_ERR_GENAPI, "GenApi error code " + std::to_string(genapiErrorCode)),
      genapiCode(genapiErrorCode),
      message_(gentl_error::what()) {}
genapi_error::~genapi_error() = default;

void genapi_error::appendToMessage(const std::string& shown) {
    // Callers push the kind first, so a size of 1 means the first argument: code 5 with "Gain" and
    // 12 ends in: 5: "Gain", 12.
    message_ += kinds.size() == 1 ? ": " : ", ";
    message_ += shown;
}

void genapi_error::addText(const std::string& value) {
    kinds.push_back(Text);
    // The index is taken before the push, so it points at the new element of the vector for that
    // kind. Text, Integer, Integer gives kinds 0, 1, 1 and positions 0, 0, 1.
    positions.push_back(texts.size());
    texts.push_back(value);
    appendToMessage(quotedText(value));
}

void genapi_error::addInteger(int64_t value) {
    kinds.push_back(Integer);
    positions.push_back(integers.size());
    integers.push_back(value);
    appendToMessage(std::to_string(value));
}

void genapi_error::addFloat(double value) {
    kinds.push_back(Float);
    positions.push_back(floats.size());
    floats.push_back(value);
    appendToMessage(shortestFloat(value));
}

unexpected_data_type::unexpected_data_type(int32_t type)
    : std::runtime_error("Unexpected data type " + std::to_string(type)), dataType(type) {}
unexpected_data_type::~unexpected_data_type() = default;

unexpected_data_size::unexpected_data_size(uint64_t expectedSize, uint64_t actualSize)
    : std::runtime_error("Unexpected data size, expected " + std::to_string(expectedSize) + " but got " +
                         std::to_string(actualSize)),
      expected(expectedSize),
      actual(actualSize) {}
unexpected_data_size::~unexpected_data_size() = default;

}  // namespace Corvane
