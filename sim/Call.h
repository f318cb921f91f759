// One producer call as the call log sees it: its arguments, its outputs and
// its result, logged as "<Entry> <arguments> [-> <outputs>] = <result>" when
// the call ends. begin() applies injected delays and failures first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gentl/ProducerApi.h"
#include "sim/SharedErrors.h"

namespace SimCti {

class Call {
public:
    explicit Call(const char* entry);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Call& handle(const void* value);
    Call& text(const char* value);  // quoted, or null
    Call& number(const char* key, int64_t value);
    Call& unsignedNumber(const char* key, uint64_t value);
    Call& word(const std::string& value);
    void output(const std::string& value);
    void outputHandle(const void* value);

    // Sleeps for a due delay, then returns the result of a due injected
    // failure (already logged), or nullopt. name: the feature of a Genapi call.
    std::optional<GC_ERROR> begin(const char* name = nullptr);

    GC_ERROR done(GC_ERROR result);
    GC_ERROR ok() { return done(GC_ERR_SUCCESS); }
    // A failure with its last-error text for GCGetLastError.
    GC_ERROR fail(GC_ERROR code, const std::string& text);
    // A failing Genapi call: -10100, with the block for GenapiGetLastError.
    GC_ERROR genapiFail(const GenapiFailure& failure);

private:
    const char* entry_;
    std::string arguments_;
    std::string outputs_;
    bool logged_ = false;
};

std::string quote(const char* text);

// GrabberTrace as a logged call ("GrabberTrace <level> 0x<id> = <answer>"),
// stored with the other traces.
int32_t loggedTrace(char level, uint64_t formatId, const char* text, const void* data);

}  // namespace SimCti
