#include "gentl/Errors.h"

namespace Corvane {

namespace {

std::string loadingMessage(const std::string& path, const std::string& reason) {
    std::string message = "Cannot load " + path;
    if (!reason.empty()) message += ": " + reason;
    return message;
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
