// Initialisation, check (producer results into exceptions) and the GenApi
// error block of the binding.
#include "gentl/GenTLImpl.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gentl/Errors.h"
#include "gentl/TextAnswers.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane::Internal {

namespace {

// GCGetLastError writes into a buffer of this many bytes.
constexpr size_t lastErrorCapacity = 256;

// The GenApi error block: a header, then one record per argument.
constexpr size_t blockHeaderSize = 8;
constexpr size_t blockArgumentSize = 16;

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

int32_t readInt32(const unsigned char* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint32_t readUint32(const unsigned char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

GenTLImpl::GenTLImpl(const std::string& path) : GenTLRaw(path) {
    trace = GrabberTrace;
    check(GCInitLib());
    try {
        ::Corvane::trace<Traces::Initialized>(&trace, library.path());
    } catch (...) {
        // A trace never stops the producer from being used.
    }
}

GenTLImpl::~GenTLImpl() {
    if (closed_) return;
    closed_ = true;
    try {
        ::Corvane::trace<Traces::Closing>(&trace, library.path());
    } catch (...) {
        // Nothing leaves a destructor, and closing goes on without the trace.
    }
    GCCloseLib();  // its result changes nothing: the file is unloaded next
}

void GenTLImpl::close() {
    if (closed_) return;
    closed_ = true;
    try {
        ::Corvane::trace<Traces::Closing>(&trace, library.path());
    } catch (...) {
        // Closing goes on without the trace.
    }
    check(GCCloseLib());
}

void GenTLImpl::check(GC_ERROR result) const {
    if (result == GC_ERR_SUCCESS) return;
    if (result == GC_ERR_GENAPI) throwGenapiError();

    std::array<char, lastErrorCapacity> text{};
    size_t size = text.size();
    GC_ERROR code = result;
    const GC_ERROR answer = GCGetLastError(&code, text.data(), &size);
    if (answer == GC_ERR_SUCCESS || answer == GC_ERR_BUFFER_TOO_SMALL) {
        // The producer may report more than it could write; the text can only
        // come from the buffer it was given.
        throw gentl_error(code, makeString(text.data(), std::min(size, text.size())));
    }
    throw gentl_error(result);
}

void GenTLImpl::throwGenapiError() const {
    size_t size = 0;
    if (GenapiGetLastError(nullptr, &size) != GC_ERR_SUCCESS || size == 0) return;
    const size_t allocated = size;
    std::unique_ptr<void, FreeBlock> block(std::malloc(allocated));
    if (!block) return;
    if (GenapiGetLastError(block.get(), &size) != GC_ERR_SUCCESS || size == 0) return;
    // Only what lies inside the block is read, whatever size or count the
    // producer reports: a block too short for its header tells nothing.
    const size_t usable = std::min(size, allocated);
    if (usable < blockHeaderSize) return;

    const auto* bytes = static_cast<const unsigned char*>(block.get());
    genapi_error error(readInt32(bytes));
    const uint64_t fitting = (usable - blockHeaderSize) / blockArgumentSize;
    const uint64_t count = std::min<uint64_t>(readUint32(bytes + 4), fitting);
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* argument = bytes + blockHeaderSize + blockArgumentSize * i;
        const int32_t kind = readInt32(argument);
        const unsigned char* value = argument + 8;
        if (kind == genapi_error::Text) {
            const char* text;
            std::memcpy(&text, value, sizeof text);
            error.addText(text != nullptr ? text : "");
        } else if (kind == genapi_error::Integer) {
            int64_t integer;
            std::memcpy(&integer, value, sizeof integer);
            error.addInteger(integer);
        } else if (kind == genapi_error::Float) {
            double number;
            std::memcpy(&number, value, sizeof number);
            error.addFloat(number);
        } else {
            error.addText("?");
        }
    }
    throw error;  // the block is released as the exception leaves
}

bool GenTLImpl::isBufferTooSmall(GC_ERROR result) const {
    if (result == GC_ERR_BUFFER_TOO_SMALL) return true;
    check(result);
    return false;
}

}  // namespace Corvane::Internal
