// The standard buffer, buffer-part and new-buffer event information of a
// single-part image buffer, from what a producer knows of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "producer-common/Answers.h"

namespace ProducerCommon {

struct ImageFacts {
    void* base = nullptr;
    size_t bufferSize = 0;
    size_t filled = 0;       // bytes written by the last fill
    size_t dataSize = 0;     // bytes the last frame had (more than filled when cut short)
    bool hasImage = false;   // filled at least once
    size_t width = 0;
    size_t height = 0;
    uint64_t pixelFormat = 0;  // a PFNC code
    uint64_t timestampNs = 0;
};

// Buffer information 12-15, 17-19 and 21-30; NOT_IMPLEMENTED for others.
InfoResult imageBufferInfo(const ImageFacts& image, int32_t command);
// A buffer holds one part, the image: DSGetNumBufferParts answers 1 and
// DSGetBufferPartInfo part 0.
inline constexpr uint32_t imagePartCount = 1;
InfoResult imagePartInfo(const ImageFacts& image, uint32_t part, int32_t command);

// A new-buffer event's data as EventGetData writes it: the buffer handle
// then the user pointer, 8 bytes each.
inline constexpr size_t newBufferEventDataSize = 16;
InfoResult newBufferEventDataInfo(const void* data, size_t size, int32_t command);

}  // namespace ProducerCommon
