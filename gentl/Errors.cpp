#include "gentl/Errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Corvane {

namespace {

std::string loadingMessage(const std::string& path, const std::string& reason) {
    std::string message = "Cannot load " + printableText(path);
    if (!reason.empty()) message += ": " + printableText(reason);
    return message;
}

// A producer's text enters the message up to this length; the exception
// keeps it whole.
constexpr size_t longestShownText = 256;

std::string quotedText(const std::string& text) {
    if (text.size() <= longestShownText) return "\"" + printableText(text) + "\"";
    return "\"" + printableText(text.substr(0, longestShownText)) + "...\"";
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

std::string printableText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

client_error::client_error(const std::string& text) : std::runtime_error(text) {}
client_error::~client_error() = default;

cti_loading_error::cti_loading_error(const std::string& path, const std::string& reason)
    : std::runtime_error(loadingMessage(path, reason)) {}
cti_loading_error::~cti_loading_error() = default;

missing_gentl_symbol::missing_gentl_symbol(const std::string& path, const std::string& name)
    : std::runtime_error("Missing symbol " + name + " in " + printableText(path)) {}
missing_gentl_symbol::~missing_gentl_symbol() = default;

gentl_error::gentl_error(GC_ERROR errorCode)
    : std::runtime_error("GenTL error " + std::to_string(errorCode)), code(errorCode) {}
gentl_error::gentl_error(GC_ERROR errorCode, const std::string& text)
    : std::runtime_error("GenTL error " + std::to_string(errorCode) + ", " + printableText(text)), code(errorCode) {}
gentl_error::~gentl_error() = default;

genapi_error::genapi_error(int32_t genapiErrorCode)
    : gentl_error(GC_ERR_GENAPI, "GenApi error code " + std::to_string(genapiErrorCode)),
      genapiCode(genapiErrorCode) {}
genapi_error::~genapi_error() = default;

void genapi_error::addText(const std::string& value) {
    kinds.push_back(Text);
    positions.push_back(texts.size());
    texts.push_back(value);
}

void genapi_error::addInteger(int64_t value) {
    kinds.push_back(Integer);
    positions.push_back(integers.size());
    integers.push_back(value);
}

void genapi_error::addFloat(double value) {
    kinds.push_back(Float);
    positions.push_back(floats.size());
    floats.push_back(value);
}

std::string genapi_error::argumentText() const {
    std::string shown;
    for (size_t i = 0; i < kinds.size(); ++i) {
        shown += i == 0 ? ": " : ", ";
        const auto at = static_cast<size_t>(positions[i]);
        if (kinds[i] == Text) {
            shown += quotedText(texts[at]);
        } else if (kinds[i] == Integer) {
            shown += std::to_string(integers[at]);
        } else {
            shown += shortestFloat(floats[at]);
        }
    }
    return shown;
}

std::string messageWithArguments(const std::exception& error) {
    std::string message = error.what();
    if (const auto* genapi = dynamic_cast<const genapi_error*>(&error)) message += genapi->argumentText();
    return message;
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
