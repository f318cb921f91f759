// Per-thread last errors: the GenTL code and text for GCGetLastError, and
// the GenApi error block for GenapiGetLastError. The storage is plain
// fixed-size thread-local data, so that it needs no destructor and never
// keeps the module loaded after its last user unloads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gentl/ProducerApi.h"

namespace ProducerCommon {

// GenApi error codes of this producer (the first word of the block).
enum GenapiCode : int32_t {
    GenapiUnknownFeature = 1,
    GenapiWrongType = 2,
    GenapiOutOfRange = 3,
    GenapiNotWritable = 4,
    GenapiInvalidValue = 5,
    GenapiAccessDenied = 6,   // not writable while acquisition runs
    GenapiInvalidHandle = 7,
    GenapiInvalidArgument = 8,
    GenapiTooLong = 9,
    GenapiUnknownQuery = 10,
};

struct GenapiArgument {
    int32_t kind = 0;  // 0 text, 1 integer, 2 float
    std::string text;
    int64_t integer = 0;
    double real = 0;

    static GenapiArgument ofText(std::string value) { return {0, std::move(value), 0, 0}; }
    static GenapiArgument ofInteger(int64_t value) { return {1, {}, value, 0}; }
    static GenapiArgument ofFloat(double value) { return {2, {}, 0, value}; }
};

struct GenapiFailure {
    int32_t code = 0;
    std::vector<GenapiArgument> arguments;
    std::string message;  // also the text of GCGetLastError
};

void setLastError(GC_ERROR code, std::string_view text);
// GCGetLastError: the text is NUL-terminated; -1016 when it does not fit
// (truncated, *size set to the whole need).
GC_ERROR getLastError(GC_ERROR* code, char* text, size_t* size);

void setGenapiError(const GenapiFailure& failure);
// GenapiGetLastError: a NULL block asks for the size; the texts it points
// at stay valid until the next failing Genapi call of this thread.
GC_ERROR getGenapiError(void* block, size_t* size);

}  // namespace ProducerCommon
