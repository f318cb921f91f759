// Producer initialisation, error translation and the trace entry, on top of
// the bound entry points.
#pragma once

#include <cstddef>
#include <string>

#include "gentl/GenTLRaw.h"
#include "gentl/Trace.h"

namespace Corvane::Internal {

class GenTLImpl : public GenTLRaw {
public:
    explicit GenTLImpl(const std::string& path);  // binds, then GCInitLib through check
    ~GenTLImpl() override;                        // GCCloseLib, result ignored

    // Returns for 0; otherwise throws gentl_error (or genapi_error for -10100)
    // with the producer's own code and text.
    void check(GC_ERROR result) const;
    // True for GC_ERR_BUFFER_TOO_SMALL; any other non-zero result throws.
    bool isBufferTooSmall(GC_ERROR result) const;
    // The first `size` bytes of `buffer` without trailing NUL bytes.
    static std::string makeString(const char* buffer, size_t size);

    TraceSink trace = nullptr;
};

}  // namespace Corvane::Internal
