// What a standard consumer asks beyond the library: the image information
// of a buffer and of its one part, event information, and buffers in the
// caller's memory.
#include "producer-common/ImageInfo.h"
#include "producer-common/StandardCommands.h"
#include "sim/Call.h"
#include "sim/InfoResults.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {
namespace {

// Both the whole-buffer and the part query start from these facts, so the two answers agree on
// size, format and time. The facts carry a raw pointer to the buffer's memory, not a copy, so they
// may not outlive the buffer.
ProducerCommon::ImageFacts imageFacts(const Buffer& buffer) {
    ProducerCommon::ImageFacts facts;
    facts.base = buffer.data.get();
    facts.bufferSize = buffer.size;
    facts.filled = buffer.filled;
    facts.hasImage = buffer.frameId != 0;  // frame numbers start at 1
    facts.width = static_cast<size_t>(buffer.width);
    facts.height = static_cast<size_t>(buffer.height);
    facts.pixelFormat = buffer.pixelFormat;
    // Bits 16 to 23 of the pixel format code hold the bits per pixel: 0x01080001 (Mono8) gives
    // 0x08 = 8, and 0x02180014 (RGB8) gives 0x18 = 24.
    const size_t bitsPerPixel = static_cast<size_t>((buffer.pixelFormat >> 16) & 0xFF);
    // Multiplying before dividing keeps formats whose pixels are not whole bytes exact to the last
    // byte. A 640 x 480 image at 24 bits gives 307200 * 24 / 8 = 921600 bytes.
    facts.dataSize = facts.width * facts.height * bitsPerPixel / 8;
    facts.timestampNs = buffer.deliveryNanoseconds;
    return facts;
}

std::string notOpen(const void* handle) { return "DS handle " + services().labels.of(handle) + " is not open"; }

std::string notAnnounced(const void* buffer, const void* stream) {
    return "buffer handle " + services().labels.of(buffer) + " is not announced on " + services().labels.of(stream);
}

}  // namespace

// Takes no lock itself: the caller holds mutex_ while the buffer is read. Locking again here would
// deadlock, as a std::mutex is not recursive.
GC_ERROR Producer::standardBufferInfoLocked(Call& call, const Buffer& buffer, int32_t command, INFO_DATATYPE* type,
                                            void* value, size_t* size) {
    return writeInfoResult(call, ProducerCommon::imageBufferInfo(imageFacts(buffer), command), type, value, size);
}

GC_ERROR Producer::dsGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t* count) {
    Call call("DSGetNumBufferParts");
    call.handle(handle).handle(bufferHandle);
    // An injected result ends the call before the lock is taken and before the handles are looked
    // up, so it is returned even for a stream that is not open.
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (findBuffer(*stream, bufferHandle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle, handle));
    }
    // The pointer is checked after both handles, so a call with a bad handle and a null pointer
    // reports the handle.
    if (count == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = ProducerCommon::imagePartCount;
    call.output(std::to_string(*count));
    return call.ok();
}

GC_ERROR Producer::dsGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, uint32_t part, int32_t command,
                                       INFO_DATATYPE* type, void* value, size_t* size) {
    Call call("DSGetBufferPartInfo");
    call.handle(handle).handle(bufferHandle).number("part", part).number("cmd", command);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    // The buffer is looked up within this stream, so a handle announced on another stream counts
    // as not announced. The pointer stays valid only under the lock, which is therefore held until
    // the result is written.
    const Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle, handle));
    // The part number is not checked here; it goes to imagePartInfo together with the command, and
    // whatever that returns, value or error, is written out.
    return writeInfoResult(call, ProducerCommon::imagePartInfo(imageFacts(*buffer), part, command), type, value, size);
}

GC_ERROR Producer::eventGetInfo(EVENT_HANDLE handle, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("EventGetInfo");
    call.handle(handle).number("cmd", command);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "event handle " + services().labels.of(handle) + " is not registered");
    }
    using ProducerCommon::InfoValue;
    // Only new-buffer events carry data. For the other types both size queries below answer 0 and
    // not an error.
    const size_t dataSize = event->type == EVENT_NEW_BUFFER ? ProducerCommon::newBufferEventDataSize : 0;
    // The result starts as "not implemented", so a command without a case keeps that answer
    // through the default branch.
    ProducerCommon::InfoResult result = ProducerCommon::notImplemented(command, "event information");
    switch (command) {
        case ProducerCommon::EventInfoEventType: result = InfoValue::of(INFO_DATATYPE_INT32, event->type); break;
        case ProducerCommon::EventInfoNumInQueue: result = InfoValue::of(INFO_DATATYPE_SIZET, event->queue.size()); break;
        case ProducerCommon::EventInfoNumFired: result = InfoValue::of(INFO_DATATYPE_UINT64, event->fired); break;
        case ProducerCommon::EventInfoSizeMax: result = InfoValue::of(INFO_DATATYPE_SIZET, dataSize); break;
        // The largest single value in the event data is a pointer, so this is 8 in a 64-bit
        // process.
        case ProducerCommon::EventInfoDataSizeMax: result = InfoValue::of(INFO_DATATYPE_SIZET, dataSize == 0 ? size_t{0} : sizeof(void*)); break;
        default: break;
    }
    return writeInfoResult(call, result, type, buffer, size);
}

GC_ERROR Producer::eventGetDataInfo(EVENT_HANDLE handle, const void* data, size_t dataSize, int32_t command,
                                    INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("EventGetDataInfo");
    call.handle(handle).unsignedNumber("size", dataSize).number("cmd", command);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const Event* event = findEvent(handle);
    if (event == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "event handle " + services().labels.of(handle) + " is not registered");
    }
    // The type is checked before the data is looked at, so an event without data answers "not
    // implemented" whatever the caller passed.
    if (event->type != EVENT_NEW_BUFFER) {
        return call.fail(GC_ERR_NOT_IMPLEMENTED, "events of type " + std::to_string(event->type) + " carry no data");
    }
    // The answer is worked out from the caller's own data. The registered event serves only to
    // check the handle and the type, and its queue is left alone.
    return writeInfoResult(call, ProducerCommon::newBufferEventDataInfo(data, dataSize, command), type, buffer, size);
}

GC_ERROR Producer::dsAnnounceBuffer(DS_HANDLE handle, void* memory, size_t size, void* userPointer, BUFFER_HANDLE* out) {
    Call call("DSAnnounceBuffer");
    call.handle(handle).unsignedNumber("size", size);
    if (userPointer != nullptr) call.word("private=" + pointerText(userPointer));
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (out == nullptr || memory == nullptr) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "DSAnnounceBuffer: null memory or buffer handle pointer");
    }
    if (size == 0) return call.fail(GC_ERR_INVALID_PARAMETER, "a buffer of 0 bytes cannot be announced");
    // Only start addresses are compared, and only with the buffers of this stream. Each handle in
    // stream->buffers must have an entry in buffers_, or at() throws.
    for (void* announced : stream->buffers) {
        if (buffers_.at(announced).data.get() == memory) {
            return call.fail(GC_ERR_RESOURCE_IN_USE, "this memory is already announced as buffer " +
                                                         services().labels.of(announced));
        }
    }
    // The memory belongs to the caller, yet it is held in the same owning pointer type as other
    // buffers. The deleter must not free it, which is what the false flag tells it.
    return addBuffer(call, *stream,
                     std::unique_ptr<unsigned char, BufferMemory>(static_cast<unsigned char*>(memory), BufferMemory{false}),
                     size, userPointer, out);
}

}  // namespace SimCti
