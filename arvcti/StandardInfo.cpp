// What a standard consumer asks beyond the library: the image information
// of a buffer and of its one part, and event information.
#include "arvcti/Answers.h"
#include "arvcti/InfoResults.h"
#include "arvcti/Producer.h"
#include "producer-common/ImageInfo.h"
#include "producer-common/StandardCommands.h"

namespace ArvCti {
namespace {

// Gathers what the buffer and part queries both report, so the two cannot disagree about one
// buffer. base still points into the buffer's own memory, so the facts are of use only as long as
// that memory stays.
ProducerCommon::ImageFacts imageFacts(const Buffer& buffer) {
    ProducerCommon::ImageFacts facts;
    facts.base = buffer.memory;
    facts.bufferSize = buffer.size;
    facts.filled = buffer.filled;
    facts.hasImage = buffer.width != 0;  // Aravis describes only the images it completed
    facts.width = buffer.width;
    facts.height = buffer.height;
    facts.pixelFormat = buffer.pixelFormat;
    // The data size is what was filled, not what was allocated: a 300000-byte buffer holding
    // 262144 bytes gives bufferSize 300000 and dataSize 262144.
    facts.dataSize = buffer.filled;
    facts.timestampNs = buffer.timestampNs;
    return facts;
}

std::string notOpen(const void* handle) { return "DS handle " + handleText(handle) + " is not open"; }
std::string notAnnounced(const void* buffer) {
    return "buffer handle " + handleText(buffer) + " is not announced on this stream";
}

}  // namespace

// Takes no lock, unlike the other Producer methods here: it works on a buffer the caller has
// already looked up, which must not change during the call.
GC_ERROR Producer::standardBufferInfo(const Buffer& buffer, int32_t command, INFO_DATATYPE* type, void* value,
                                      size_t* size) {
    return answerResult(ProducerCommon::imageBufferInfo(imageFacts(buffer), command), type, value, size);
}

GC_ERROR Producer::dsGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t* count) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    // The search covers this stream's buffers only, so it needs the stream check before it. A null
    // count is tested last: with a bad handle as well, the caller gets the handle error.
    if (findBuffer(*stream, bufferHandle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = ProducerCommon::imagePartCount;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t part, int32_t command,
                                       INFO_DATATYPE* type, void* value, size_t* size) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    const Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    // The part index is passed on together with the command, and the result for that pair becomes
    // the answer.
    return answerResult(ProducerCommon::imagePartInfo(imageFacts(*buffer), part, command), type, value, size);
}

GC_ERROR Producer::eventGetInfo(EVENT_HANDLE handle, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    namespace pc = ProducerCommon;
    Lock lock(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, "event handle " + handleText(handle) + " is not registered");
    // Zero marks an event type without data; both size commands below rely on it.
    const size_t dataSize = event->type == EVENT_NEW_BUFFER ? pc::newBufferEventDataSize : 0;
    // Stands as the answer unless a case replaces it, so an unknown command ends as not
    // implemented.
    pc::InfoResult result = pc::notImplemented(command, "event information");
    switch (command) {
        case pc::EventInfoEventType: result = pc::InfoValue::of(INFO_DATATYPE_INT32, event->type); break;
        // The queue length at this moment, read under the lock; it may differ once the call has
        // returned.
        case pc::EventInfoNumInQueue: result = pc::InfoValue::of(INFO_DATATYPE_SIZET, event->queue.size()); break;
        case pc::EventInfoNumFired: result = pc::InfoValue::of(INFO_DATATYPE_UINT64, event->fired); break;
        case pc::EventInfoSizeMax: result = pc::InfoValue::of(INFO_DATATYPE_SIZET, dataSize); break;
        case pc::EventInfoDataSizeMax:
            // The largest single item is one pointer, 8 bytes on a 64-bit system, or 0 for events
            // that carry nothing.
            result = pc::InfoValue::of(INFO_DATATYPE_SIZET, dataSize == 0 ? size_t{0} : sizeof(void*));
            break;
        default: break;
    }
    return answerResult(result, type, buffer, size);
}

GC_ERROR Producer::eventGetDataInfo(EVENT_HANDLE handle, const void* data, size_t dataSize, int32_t command,
                                    INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, "event handle " + handleText(handle) + " is not registered");
    // Must come before the data is read, because the call below interprets the bytes as those of a
    // new-buffer event.
    if (event->type != EVENT_NEW_BUFFER) {
        return fail(GC_ERR_NOT_IMPLEMENTED, "events of type " + std::to_string(event->type) + " carry no data");
    }
    // The event served only to tell the type; the answer comes from the bytes the caller passes
    // in, and the event's queue stays untouched.
    return answerResult(ProducerCommon::newBufferEventDataInfo(data, dataSize, command), type, buffer, size);
}

}  // namespace ArvCti
