// What a standard consumer asks beyond the library: the image information
// of a buffer and of its one part, and event information.
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/InfoResults.h"
#include "arvcti/Producer.h"
#include "producer-common/ImageInfo.h"
#include "producer-common/StandardCommands.h"

namespace ArvCti {
namespace {

// Gathers one buffer's fields for the shared ProducerCommon functions, so that standardBufferInfo
// and dsGetBufferPartInfo answer from the same facts. Only the address of the image memory goes
// into base, so the facts are good only as long as that memory is.
ProducerCommon::ImageFacts imageFacts(const Buffer& buffer) {
    ProducerCommon::ImageFacts facts;
    facts.base = buffer.memory;
    facts.bufferSize = buffer.size;
    facts.filled = buffer.filled;
    facts.hasImage = buffer.width != 0;  // Aravis describes only the images it completed
    facts.width = buffer.width;
    facts.height = buffer.height;
    facts.pixelFormat = buffer.pixelFormat;
    // The same number as filled; the buffer's full capacity goes into bufferSize instead.
    facts.dataSize = buffer.filled;
    facts.timestampNs = buffer.timestampNs;
    return facts;
}

std::string notOpen(const void* handle) { return "DS handle " + handleText(handle) + " is not open"; }
std::string notAnnounced(const void* buffer) {
    return "buffer handle " + handleText(buffer) + " is not announced on this stream";
}

// An error event's data as EventGetData wrote it: the code, then the text
// with its NUL within the data given.
ProducerCommon::InfoResult errorEventDataInfo(const void* data, size_t size, int32_t command) {
    namespace pc = ProducerCommon;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Five bytes are the least that can pass: the code and a lone NUL, which is an empty text.
    // Testing the size first also keeps size - 4 from wrapping round: with 3 bytes it would become
    // a huge search length.
    const void* end = data == nullptr || size < 5 ? nullptr : std::memchr(bytes + 4, 0, size - 4);
    if (end == nullptr) {
        return pc::Failure{GC_ERR_INVALID_PARAMETER,
                           "error event data is a 4-byte code and a text ending in NUL; " +
                               std::to_string(data == nullptr ? 0 : size) + " bytes given hold none"};
    }
    // Reached only with well-formed data, so malformed data is reported as an invalid parameter
    // even when the command is unknown too.
    switch (command) {
        case pc::EventDataId: {
            GC_ERROR code = 0;
            // Copied bytewise because the caller's data need not be aligned for a GC_ERROR.
            std::memcpy(&code, bytes, sizeof code);
            return pc::InfoValue::of(INFO_DATATYPE_INT32, code);
        }
        // The NUL found above ends this text within the given size; bytes after it are ignored.
        case pc::EventDataValue: return pc::InfoValue::text(reinterpret_cast<const char*>(bytes + 4));
        default: return pc::notImplemented(command, "event data information");
    }
}

}  // namespace

// Takes a buffer that is already looked up: unlike the functions below, it neither locks mutex_
// nor checks a handle itself.
GC_ERROR Producer::standardBufferInfo(const Buffer& buffer, int32_t command, INFO_DATATYPE* type, void* value,
                                      size_t* size) {
    return answerResult(ProducerCommon::imageBufferInfo(imageFacts(buffer), command), type, value, size);
}

// The handles are checked before the pointer, so a closed stream with a null count gives
// GC_ERR_INVALID_HANDLE. The count is the same for every announced buffer, filled or not, and is
// written only on success.
GC_ERROR Producer::dsGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t* count) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (findBuffer(*stream, bufferHandle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = ProducerCommon::imagePartCount;
    return GC_ERR_SUCCESS;
}

// Only the two handles are checked here; part and command go on unchecked to imagePartInfo, whose
// result decides the answer. The lock is held until the answer is written.
GC_ERROR Producer::dsGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t part, int32_t command,
                                       INFO_DATATYPE* type, void* value, size_t* size) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    const Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    return answerResult(ProducerCommon::imagePartInfo(imageFacts(*buffer), part, command), type, value, size);
}

GC_ERROR Producer::eventGetInfo(EVENT_HANDLE handle, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    namespace pc = ProducerCommon;
    Lock lock(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, "event handle " + handleText(handle) + " is not registered");
    const bool isError = event->type == EVENT_ERROR;
    // The whole record EventGetData may hand out; valueSize below leaves out the 4-byte code in
    // front of an error's text.
    const size_t dataSize = isError ? errorEventDataSizeMax : pc::newBufferEventDataSize;
    // The value of an event's data: an error's text, a new buffer's user pointer.
    const size_t valueSize = isError ? errorEventDataSizeMax - 4 : sizeof(void*);
    // Stands as the answer for any command the switch does not handle.
    pc::InfoResult result = pc::notImplemented(command, "event information");
    switch (command) {
        case pc::EventInfoEventType: result = pc::InfoValue::of(INFO_DATATYPE_INT32, event->type); break;
        case pc::EventInfoNumInQueue:
            // Both containers are added, whatever the event type: 2 entries in queue and 1 in
            // errors give 3.
            result = pc::InfoValue::of(INFO_DATATYPE_SIZET, event->queue.size() + event->errors.size());
            break;
        case pc::EventInfoNumFired: result = pc::InfoValue::of(INFO_DATATYPE_UINT64, event->fired); break;
        case pc::EventInfoSizeMax: result = pc::InfoValue::of(INFO_DATATYPE_SIZET, dataSize); break;
        case pc::EventInfoDataSizeMax: result = pc::InfoValue::of(INFO_DATATYPE_SIZET, valueSize); break;
        default: break;
    }
    return answerResult(result, type, buffer, size);
}

// The event serves only to tell which layout data has; its queues are neither read nor changed.
// dataSize belongs to the data passed in, size to the answer's buffer.
GC_ERROR Producer::eventGetDataInfo(EVENT_HANDLE handle, const void* data, size_t dataSize, int32_t command,
                                    INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, "event handle " + handleText(handle) + " is not registered");
    if (event->type == EVENT_ERROR) return answerResult(errorEventDataInfo(data, dataSize, command), type, buffer, size);
    return answerResult(ProducerCommon::newBufferEventDataInfo(data, dataSize, command), type, buffer, size);
}

}  // namespace ArvCti
