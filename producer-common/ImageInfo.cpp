/*
 * Answers a query by switching on its command and wrapping one value, taken or computed from the
 * facts passed in, with its GenTL data type. Nothing is kept between calls, so an answer is only
 * as current as the ImageFacts the caller filled in. Commands that a switch does not list end in
 * notImplemented, along with the name of the query group.
 */
#include "producer-common/ImageInfo.h"

#include <algorithm>

#include "producer-common/StandardCommands.h"

namespace ProducerCommon {
namespace {

InfoValue sizeValue(size_t value) { return InfoValue::of(INFO_DATATYPE_SIZET, value); }
InfoValue flag(bool value) { return InfoValue::of(INFO_DATATYPE_BOOL8, bool8_t{value}); }

// Whole lines in the bytes filled; PFNC codes carry the bits per pixel in
// their third byte.
size_t deliveredLines(const ImageFacts& image) {
    const size_t bits = static_cast<size_t>((image.pixelFormat >> 16) & 0xFF);
    // Lines are counted as contiguous, with no padding between them. A width of 640 at 12 bits
    // gives 960 bytes; with 96500 bytes filled, 100 whole lines were delivered and the partial one
    // is dropped.
    const size_t line = image.width * bits / 8;
    if (!image.hasImage || line == 0) return 0;
    return std::min(image.height, image.filled / line);
}

}  // namespace

InfoResult imageBufferInfo(const ImageFacts& image, int32_t command) {
    switch (command) {
        case BufferInfoXOffset:
        case BufferInfoYOffset:
        case BufferInfoXPadding:
        case BufferInfoYPadding:
        case BufferInfoImageOffset:
        case BufferInfoDeliveredChunkPayloadSize: return sizeValue(0);
        case BufferInfoImagePresent: return flag(image.hasImage);
        case BufferInfoPayloadType: return sizeValue(PayloadTypeImage);
        case BufferInfoPixelFormatNamespace: return InfoValue::of(INFO_DATATYPE_UINT64, PixelFormatNamespacePfnc32);
        case BufferInfoDeliveredImageHeight: return sizeValue(deliveredLines(image));
        case BufferInfoChunkLayoutId: return InfoValue::of(INFO_DATATYPE_UINT64, uint64_t{0});
        case BufferInfoFileName: return InfoValue::text("");  // an image, not a file
        case BufferInfoPixelEndianness: return InfoValue::of(INFO_DATATYPE_INT32, PixelEndiannessLittle);
        // The size of the frame, which can exceed what was stored. For a 5000-byte frame in a
        // 4096-byte buffer this answers 5000 and BufferInfoDataLargerThanBuffer answers true,
        // while PartInfoDataSize answers the bytes filled.
        case BufferInfoDataSize: return sizeValue(image.hasImage ? image.dataSize : 0);
        case BufferInfoTimestampNs: return InfoValue::of(INFO_DATATYPE_UINT64, image.timestampNs);
        case BufferInfoDataLargerThanBuffer: return flag(image.hasImage && image.dataSize > image.bufferSize);
        case BufferInfoContainsChunkData: return flag(false);
        default: return notImplemented(command, "buffer information");
    }
}

InfoResult imagePartInfo(const ImageFacts& image, uint32_t part, int32_t command) {
    // Checked before the command, so a bad part index is reported even when the command is unknown
    // too.
    if (part >= imagePartCount) {
        return Failure{GC_ERR_INVALID_INDEX, "part " + std::to_string(part) + " is beyond the 1 part of the buffer"};
    }
    switch (command) {
        case PartInfoBase: return InfoValue::of(INFO_DATATYPE_PTR, image.base);
        case PartInfoDataSize: return sizeValue(image.hasImage ? image.filled : 0);
        case PartInfoDataType: return sizeValue(PartDataType2dImage);
        case PartInfoDataFormat: return InfoValue::of(INFO_DATATYPE_UINT64, image.pixelFormat);
        case PartInfoDataFormatNamespace: return InfoValue::of(INFO_DATATYPE_UINT64, PixelFormatNamespacePfnc32);
        case PartInfoWidth: return sizeValue(image.width);
        // The full height, even before the first fill or after a short one;
        // PartInfoDeliveredImageHeight counts the lines that arrived.
        case PartInfoHeight: return sizeValue(image.height);
        case PartInfoXOffset:
        case PartInfoYOffset:
        case PartInfoXPadding: return sizeValue(0);
        case PartInfoSourceId: return InfoValue::of(INFO_DATATYPE_UINT64, uint64_t{0});
        case PartInfoDeliveredImageHeight: return sizeValue(deliveredLines(image));
        default: return notImplemented(command, "buffer part information");
    }
}

InfoResult newBufferEventDataInfo(const void* data, size_t size, int32_t command) {
    // Both copies below rely on this check; a null pointer is reported as 0 bytes given.
    if (data == nullptr || size < newBufferEventDataSize) {
        return Failure{GC_ERR_INVALID_PARAMETER, "new-buffer event data has " + std::to_string(newBufferEventDataSize) +
                                                     " bytes; " + std::to_string(data == nullptr ? 0 : size) + " given"};
    }
    void* pointer = nullptr;
    switch (command) {
        // Copied rather than dereferenced, as the caller's bytes need not be aligned for a
        // pointer.
        case EventDataId: std::memcpy(&pointer, data, sizeof pointer); return InfoValue::of(INFO_DATATYPE_PTR, pointer);
        case EventDataValue:
            std::memcpy(&pointer, static_cast<const unsigned char*>(data) + 8, sizeof pointer);
            return InfoValue::of(INFO_DATATYPE_PTR, pointer);
        default: return notImplemented(command, "event data information");
    }
}

}  // namespace ProducerCommon
