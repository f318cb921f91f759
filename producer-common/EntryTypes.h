// The types in the signatures of EntryPoints.h that the library never needs
// (it binds those names without calling them), declared for the producers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gentl/ProducerApi.h"
#include "platform/CallingConvention.h"

using URL_INFO_CMD = int32_t;
using BUFFER_PART_INFO_CMD = int32_t;

// One register access of a stacked port read or write.
struct PORT_REGISTER_STACK_ENTRY {
    uint64_t Address;
    void* pBuffer;
    size_t Size;
};

// Where one chunk lies in a buffer.
struct SINGLE_CHUNK_DATA {
    uint64_t ChunkID;
    ptrdiff_t ChunkOffset;
    size_t ChunkLength;
};

// Called when a feature attached with GenapiAttachEvent changes.
using GenapiFeatureCallback = void(GENTL_CALL*)(void* context, const char* name);
