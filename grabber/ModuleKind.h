// The module whose features an operation reaches, chosen at the call site.
#pragma once

#include <cstddef>

namespace Corvane {

enum class ModuleKind { Device, DataStream, RemoteDevice };

// The callback model in which events are processed when the consumer asks.
struct CallbackOnDemand {};

// The buffers made by one allocateBuffers call: indexes first to end - 1.
struct BufferRange {
    size_t first;
    size_t end;
};

}  // namespace Corvane
