// One registry entry: a producer handle shared by several users.
#pragma once

#include <cstdint>

#include "gentl/Errors.h"

namespace Corvane::Internal {

template <typename Handle>
class RefCounted {
public:
    Handle handle{};
    uint64_t useCount = 0;
    int32_t flags = 0;

    // Stores a freshly opened handle; refused while users remain.
    void set(Handle newHandle, int32_t newFlags) {
        if (useCount != 0) throw gentl_error(GC_ERR_RESOURCE_IN_USE, "Corvane::Internal::RefCounted<void *>::set");
        handle = newHandle;
        flags = newFlags;
    }

    Handle use() {
        if (handle == Handle{}) throw gentl_error(GC_ERR_NOT_INITIALIZED, "Corvane::Internal::RefCounted<void *>::use");
        ++useCount;
        return handle;
    }

    // Gives one use back and returns the remaining count. The handle stays
    // stored at 0; the caller decides whether to close it.
    uint64_t release(Handle given) {
        if (useCount == 0 || handle == Handle{})
            throw gentl_error(GC_ERR_NOT_INITIALIZED, "Corvane::Internal::RefCounted<void *>::release");
        if (given != handle) throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::Internal::RefCounted<void *>::release");
        return --useCount;
    }

    int32_t flagsInForce() const { return useCount != 0 ? flags : 0; }
};

}  // namespace Corvane::Internal
