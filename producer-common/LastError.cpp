/*
 * Setters copy a failure into fixed thread-local slots, cutting texts to fit; getters answer the
 * needed size for a null destination and copy otherwise. setGenapiError also goes through
 * setLastError, so one GenApi failure shows in both getters. The getters neither clear what they
 * read nor record their own failures, so a call can be repeated with a larger buffer.
 */
#include "producer-common/LastError.h"

#include <algorithm>
#include <cstring>

namespace ProducerCommon {
namespace {

constexpr size_t textCapacity = 1024;
constexpr size_t maximumGenapiArguments = 4;
constexpr size_t genapiTextCapacity = 512;

struct ThreadError {
    GC_ERROR code;
    char text[textCapacity];
};

struct GenapiSlot {
    int32_t kind;
    int64_t integer;
    double real;
    char text[genapiTextCapacity];
};

struct ThreadGenapiError {
    bool set;
    int32_t code;
    uint32_t count;
    GenapiSlot slots[maximumGenapiArguments];
};

thread_local ThreadError lastError{};
thread_local ThreadGenapiError lastGenapiError{};

// The capacity must be at least 1, or capacity - 1 wraps around. With 1024 bytes, at most 1023 of
// the text are kept before the NUL.
void copyBounded(char* destination, size_t capacity, std::string_view text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

// Writes the lowest byte first at any alignment: 0x01020304 becomes 04 03 02 01.
void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void put64(unsigned char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void setLastError(GC_ERROR code, std::string_view text) {
    lastError.code = code;
    copyBounded(lastError.text, textCapacity, text);
}

GC_ERROR getLastError(GC_ERROR* code, char* text, size_t* size) {
    if (code == nullptr || size == nullptr) return GC_ERR_INVALID_PARAMETER;
    *code = lastError.code;
    const size_t need = std::strlen(lastError.text) + 1;
    if (text == nullptr) {
        *size = need;
        return GC_ERR_SUCCESS;
    }
    // Handled apart because copyBounded has no room even for the NUL.
    if (*size == 0) {
        *size = need;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    // Compared before *size is overwritten with the need.
    const bool fits = *size >= need;
    copyBounded(text, *size, lastError.text);
    *size = need;
    return fits ? GC_ERR_SUCCESS : GC_ERR_BUFFER_TOO_SMALL;
}

void setGenapiError(const GenapiFailure& failure) {
    lastGenapiError.set = true;
    lastGenapiError.code = failure.code;
    // Arguments beyond the fourth are dropped.
    lastGenapiError.count =
        static_cast<uint32_t>(std::min(failure.arguments.size(), maximumGenapiArguments));
    for (uint32_t i = 0; i < lastGenapiError.count; ++i) {
        const GenapiArgument& argument = failure.arguments[i];
        GenapiSlot& slot = lastGenapiError.slots[i];
        slot.kind = argument.kind;
        slot.integer = argument.integer;
        slot.real = argument.real;
        copyBounded(slot.text, genapiTextCapacity, argument.text);
    }
    setLastError(GC_ERR_GENAPI, failure.message);
}

GC_ERROR getGenapiError(void* block, size_t* size) {
    if (size == nullptr) return GC_ERR_INVALID_PARAMETER;
    if (!lastGenapiError.set) {
        *size = 0;
        return GC_ERR_NO_DATA;
    }
    // Code and count take 8 bytes, then each argument takes 16, so two arguments need 40.
    const size_t need = 8 + 16 * size_t{lastGenapiError.count};
    if (block == nullptr) {
        *size = need;
        return GC_ERR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    auto* bytes = static_cast<unsigned char*>(block);
    put32(bytes, static_cast<uint32_t>(lastGenapiError.code));
    put32(bytes + 4, lastGenapiError.count);
    for (uint32_t i = 0; i < lastGenapiError.count; ++i) {
        const GenapiSlot& slot = lastGenapiError.slots[i];
        unsigned char* entry = bytes + 8 + 16 * size_t{i};
        put32(entry, static_cast<uint32_t>(slot.kind));
        // Fills bytes 4 to 7, so that the value starts at offset 8 of the entry.
        put32(entry + 4, 0);
        uint64_t value = 0;
        if (slot.kind == 0) {
            // The block holds the address of this thread's slot, not a copy of the text.
            value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot.text));
        } else if (slot.kind == 1) {
            value = static_cast<uint64_t>(slot.integer);
        } else {
            // The double travels as its bit pattern, without conversion to an integer.
            std::memcpy(&value, &slot.real, sizeof value);
        }
        put64(entry + 8, value);
    }
    *size = need;
    return GC_ERR_SUCCESS;
}

}  // namespace ProducerCommon
