// The standard information queries that a GenTL consumer starts with, and
// the buffer information the library reads per frame.
#include <cstring>
#include <optional>

#include "producer-common/ModulePath.h"
#include "sim/Call.h"
#include "sim/Identity.h"
#include "sim/Outputs.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {
namespace {

// The address and sizeof of the value go to writeInfo, so T alone decides how many bytes are
// announced. Nothing checks T against the type tag: each caller must pair them itself, as in
// INFO_DATATYPE_UINT64 with a uint64_t, which gives 8 bytes. That is why literals are written as
// uint32_t{1} or size_t{0} and not as plain ints.
template <typename T>
GC_ERROR answer(Call& call, INFO_DATATYPE type, T value, INFO_DATATYPE* typeOut, void* buffer,
                size_t* size) {
    return writeInfo(call, type, &value, sizeof value, typeOut, buffer, size);
}

// The common end of the switches for a command without a case. The command enums convert to
// int32_t on the way in, so the message shows the number that the consumer sent.
GC_ERROR unsupported(Call& call, int32_t command) {
    return call.fail(GC_ERR_NOT_IMPLEMENTED, "information command " + std::to_string(command) +
                                                 " is not supported");
}

// Shared by gcGetInfo and tlGetInfo, so both give the same answers. It reads no member of
// Producer, which is what lets gcGetInfo use it without taking mutex_.
GC_ERROR transportLayerInfo(Call& call, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                            size_t* size) {
    switch (command) {
        case TL_INFO_ID: return writeInfoString(call, producerId, type, buffer, size);
        case TL_INFO_VENDOR: return writeInfoString(call, vendorName, type, buffer, size);
        case TL_INFO_MODEL: return writeInfoString(call, producerModel, type, buffer, size);
        case TL_INFO_VERSION: return writeInfoString(call, producerVersion, type, buffer, size);
        case TL_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, buffer, size);
        case TL_INFO_NAME: return writeInfoString(call, "simcti.cti", type, buffer, size);
        case TL_INFO_PATHNAME: return writeInfoString(call, producerPath(), type, buffer, size);
        case TL_INFO_DISPLAYNAME:
            return writeInfoString(call, "Simulated CoaXPress producer", type, buffer, size);
        case TL_INFO_CHAR_ENCODING: return answer(call, INFO_DATATYPE_INT32, int32_t{0}, type, buffer, size);
        // Major and minor are two separate queries; together they announce GenTL 1.5, so a change
        // of version has to keep both lines in step.
        case TL_INFO_GENTL_VER_MAJOR: return answer(call, INFO_DATATYPE_UINT32, uint32_t{1}, type, buffer, size);
        case TL_INFO_GENTL_VER_MINOR: return answer(call, INFO_DATATYPE_UINT32, uint32_t{5}, type, buffer, size);
        default: return unsupported(call, command);
    }
}

// Adds the command number to the call's record, and a note when the consumer passes no buffer,
// which in GenTL is how it asks for the needed size alone. The query methods run this before
// call.begin, so the arguments are already recorded when an injected failure ends the call.
void describe(Call& call, int32_t command, const void* buffer) {
    call.number("cmd", command);
    if (buffer == nullptr) call.word("buffer=null");
}

}  // namespace

std::string producerPath() {
    // The function's own address lies inside the loaded module, so looking up that address finds
    // the producer's file and not the host program's.
    const std::string path = ProducerCommon::modulePathOf(reinterpret_cast<const void*>(&producerPath));
    // When the lookup gives nothing, the bare file name is returned, so the caller gets a usable
    // name but no directory.
    return path.empty() ? "simcti.cti" : path;
}

// Needs no handle and checks neither initCount_ nor any open module, so it answers before
// GCInitLib as well. With no shared state read, no lock is taken.
GC_ERROR Producer::gcGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("GCGetInfo");
    describe(call, command, buffer);
    if (auto injected = call.begin()) return *injected;
    return transportLayerInfo(call, command, type, buffer, size);
}

GC_ERROR Producer::tlGetInfo(TL_HANDLE handle, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                             size_t* size) {
    Call call("TLGetInfo");
    call.handle(handle);
    describe(call, command, buffer);
    // An injected failure is returned before the lock and the handle check, so it wins even when
    // the handle is invalid.
    if (auto injected = call.begin()) return *injected;
    // Held until the return, so that the handle cannot be closed by another thread between the
    // check and the answer.
    std::lock_guard<std::mutex> guard(mutex_);
    if (findTl(handle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "TL handle " + services().labels.of(handle) + " is not open");
    }
    return transportLayerInfo(call, command, type, buffer, size);
}

// Describes an interface by its ID, through the transport layer handle, so the interface itself
// need not be open. ifGetInfo answers the same three commands for an open one; a command added to
// one switch is unknown to the other until it is added there too.
GC_ERROR Producer::tlGetInterfaceInfo(TL_HANDLE handle, const char* id, INTERFACE_INFO_CMD command,
                                      INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("TLGetInterfaceInfo");
    call.handle(handle).text(id);
    describe(call, command, buffer);
    // The ID is handed to begin, much as dsGetBufferInfo hands over its command, so that a failure
    // can be aimed at one ID.
    if (auto injected = call.begin(id)) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findTl(handle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "TL handle " + services().labels.of(handle) + " is not open");
    }
    // Null is tested first, so the comparison is reached only with a real string. A null and an
    // unknown ID both end in GC_ERR_INVALID_ID.
    if (id == nullptr || id != interfaceId()) {
        return call.fail(GC_ERR_INVALID_ID, "no interface has the ID " + quote(id));
    }
    switch (command) {
        case INTERFACE_INFO_ID: return writeInfoString(call, interfaceId(), type, buffer, size);
        case INTERFACE_INFO_DISPLAYNAME: return writeInfoString(call, interfaceDisplayName, type, buffer, size);
        case INTERFACE_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, buffer, size);
        default: return unsupported(call, command);
    }
}

GC_ERROR Producer::ifGetInfo(IF_HANDLE handle, INTERFACE_INFO_CMD command, INFO_DATATYPE* type,
                             void* buffer, size_t* size) {
    Call call("IFGetInfo");
    call.handle(handle);
    describe(call, command, buffer);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findIf(handle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "IF handle " + services().labels.of(handle) + " is not open");
    }
    switch (command) {
        case INTERFACE_INFO_ID: return writeInfoString(call, interfaceId(), type, buffer, size);
        case INTERFACE_INFO_DISPLAYNAME: return writeInfoString(call, interfaceDisplayName, type, buffer, size);
        case INTERFACE_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, buffer, size);
        default: return unsupported(call, command);
    }
}

namespace {

// Shared by ifGetDeviceInfo and devGetInfo. The access status comes in as an argument because it
// depends on which devices are open, which this free function cannot see.
GC_ERROR deviceInfo(Call& call, DEVICE_INFO_CMD command, int32_t accessStatus, INFO_DATATYPE* type,
                    void* buffer, size_t* size) {
    switch (command) {
        case DEVICE_INFO_ID: return writeInfoString(call, deviceId, type, buffer, size);
        case DEVICE_INFO_VENDOR: return writeInfoString(call, vendorName, type, buffer, size);
        case DEVICE_INFO_MODEL: return writeInfoString(call, cardModel, type, buffer, size);
        case DEVICE_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, buffer, size);
        case DEVICE_INFO_DISPLAYNAME: return writeInfoString(call, "SimCti Card #0", type, buffer, size);
        case DEVICE_INFO_ACCESS_STATUS:
            return answer(call, INFO_DATATYPE_INT32, accessStatus, type, buffer, size);
        case DEVICE_INFO_USER_DEFINED_NAME: return writeInfoString(call, "", type, buffer, size);
        case DEVICE_INFO_SERIAL_NUMBER: return writeInfoString(call, cardSerialNumber, type, buffer, size);
        case DEVICE_INFO_VERSION: return writeInfoString(call, "1.0", type, buffer, size);
        // A consumer divides a timestamp by this to get seconds: 2500000000 / 1000000000 = 2.5. It
        // must change together with the unit of deliveryNanoseconds.
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:  // buffer timestamps count nanoseconds
            return answer(call, INFO_DATATYPE_UINT64, uint64_t{1000000000}, type, buffer, size);
        default: return unsupported(call, command);
    }
}

}  // namespace

// Answers for a device that may not be open yet. It also serves the stream counts, which
// devGetInfo does not: there the same commands fall through to unsupported.
GC_ERROR Producer::ifGetDeviceInfo(IF_HANDLE handle, const char* id, DEVICE_INFO_CMD command,
                                   INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("IFGetDeviceInfo");
    call.handle(handle).text(id);
    describe(call, command, buffer);
    if (auto injected = call.begin(id)) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findIf(handle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "IF handle " + services().labels.of(handle) + " is not open");
    }
    // strcmp must not be given a null pointer, so the null test has to stay on the left.
    if (id == nullptr || std::strcmp(id, deviceId) != 0) {
        return call.fail(GC_ERR_INVALID_ID, "no device has the ID " + quote(id));
    }
    // The range test relies on the four count commands having consecutive values with STARTED
    // first and INCOMPLETE last. It comes before deviceInfo, which has no access to the streams.
    if (command >= DEVICE_INFO_CORVANE_STREAM_STARTED && command <= DEVICE_INFO_CORVANE_STREAM_INCOMPLETE) {
        // The counts of the device's open data stream (the first one open).
        if (streams_.empty()) return call.fail(GC_ERR_NOT_AVAILABLE, "the device has no open data stream");
        const Stream& stream = streams_.begin()->second;
        // The last branch takes whatever the first three do not name, so a command added inside
        // the range would be answered with the incomplete count. Started need not equal delivered
        // plus underrun: of 10 frames, 3 may find no queued buffer and 1 may be discarded after
        // its fill, which leaves 6 delivered. Incomplete frames that are handed over count as
        // delivered too.
        const uint64_t value = command == DEVICE_INFO_CORVANE_STREAM_STARTED     ? stream.frameNumber
                               : command == DEVICE_INFO_CORVANE_STREAM_DELIVERED ? stream.delivered
                               : command == DEVICE_INFO_CORVANE_STREAM_UNDERRUN  ? stream.lost
                                                                                 : stream.incomplete;
        return answer(call, INFO_DATATYPE_UINT64, value, type, buffer, size);
    }
    // One entry in devices_ is enough to report the device as open; otherwise it is offered for
    // reading and writing.
    const int32_t status = devices_.empty() ? DEVICE_ACCESS_STATUS_READWRITE : DEVICE_ACCESS_STATUS_OPEN_READWRITE;
    return deviceInfo(call, command, status, type, buffer, size);
}

GC_ERROR Producer::devGetInfo(DEV_HANDLE handle, DEVICE_INFO_CMD command, INFO_DATATYPE* type,
                              void* buffer, size_t* size) {
    Call call("DevGetInfo");
    call.handle(handle);
    describe(call, command, buffer);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findDev(handle) == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "DEV handle " + services().labels.of(handle) + " is not open");
    }
    // A valid handle already proves that the device is open, so the status is fixed here and
    // devices_ need not be consulted again.
    return deviceInfo(call, command, DEVICE_ACCESS_STATUS_OPEN_READWRITE, type, buffer, size);
}

GC_ERROR Producer::dsGetInfo(DS_HANDLE handle, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                             size_t* size) {
    Call call("DSGetInfo");
    call.handle(handle);
    describe(call, command, buffer);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "DS handle " + services().labels.of(handle) + " is not open");
    }
    // Counts the buffers in state Output, each comparison adding 0 or 1. The handles in
    // stream->buffers must all exist in buffers_, since at() throws for a missing one. A buffer
    // being filled has left the input queue but is not Output yet: with 4 announced, 2 queued, 1
    // filling and 1 delivered, NUM_QUEUED is 2 and NUM_AWAIT_DELIVERY is 1.
    size_t awaiting = 0;
    for (void* announced : stream->buffers) awaiting += buffers_.at(announced).state == BufferState::Output;
    switch (command) {
        case STREAM_INFO_ID: return writeInfoString(call, streamId, type, buffer, size);
        case STREAM_INFO_NUM_DELIVERED: return answer(call, INFO_DATATYPE_UINT64, stream->delivered, type, buffer, size);
        case STREAM_INFO_NUM_UNDERRUN: return answer(call, INFO_DATATYPE_UINT64, stream->lost, type, buffer, size);
        case STREAM_INFO_NUM_ANNOUNCED:
            return answer(call, INFO_DATATYPE_SIZET, stream->buffers.size(), type, buffer, size);
        case STREAM_INFO_NUM_QUEUED: return answer(call, INFO_DATATYPE_SIZET, stream->input.size(), type, buffer, size);
        case STREAM_INFO_NUM_AWAIT_DELIVERY: return answer(call, INFO_DATATYPE_SIZET, awaiting, type, buffer, size);
        // frameNumber advances for each frame sent to the started stream, including those that
        // find no queued buffer.
        case STREAM_INFO_NUM_STARTED:
            return answer(call, INFO_DATATYPE_UINT64, stream->frameNumber, type, buffer, size);
        case STREAM_INFO_CORVANE_NUM_INCOMPLETE:
            return answer(call, INFO_DATATYPE_UINT64, stream->incomplete, type, buffer, size);
        // Worked out from the present camera settings at each query, not remembered from the start
        // of the stream. payloadSizeLocked needs mutex_, which the guard above holds.
        case STREAM_INFO_PAYLOAD_SIZE:
            return answer(call, INFO_DATATYPE_SIZET, static_cast<size_t>(payloadSizeLocked()), type, buffer, size);
        // Turns to 0 without a stop call once a limited acquisition has delivered its last frame,
        // because produceFrameLocked clears started when remaining reaches zero.
        case STREAM_INFO_IS_GRABBING:
            return answer(call, INFO_DATATYPE_BOOL8, bool8_t{stream->started}, type, buffer, size);
        // Belongs with STREAM_INFO_PAYLOAD_SIZE: the 1 tells the consumer to take the payload size
        // from the stream.
        case STREAM_INFO_DEFINES_PAYLOADSIZE: return answer(call, INFO_DATATYPE_BOOL8, bool8_t{1}, type, buffer, size);
        case STREAM_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, buffer, size);
        case STREAM_INFO_NUM_CHUNKS_MAX: return answer(call, INFO_DATATYPE_SIZET, size_t{0}, type, buffer, size);
        case STREAM_INFO_BUF_ANNOUNCE_MIN: return answer(call, INFO_DATATYPE_SIZET, size_t{1}, type, buffer, size);
        case STREAM_INFO_BUF_ALIGNMENT: return answer(call, INFO_DATATYPE_SIZET, size_t{1}, type, buffer, size);
        default: return unsupported(call, command);
    }
}

// Here value is the consumer's output memory, while buffer is the announced buffer asked about.
// The answer is settled in stages, the earlier ones winning: refusals of the configured form, then
// its differing data types, then the common switch, then standardBufferInfoLocked.
GC_ERROR Producer::dsGetBufferInfo(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, BUFFER_INFO_CMD command,
                                   INFO_DATATYPE* type, void* value, size_t* size) {
    Call call("DSGetBufferInfo");
    call.handle(handle).handle(bufferHandle);
    describe(call, command, value);
    // A failure can be aimed at one query: "fail DSGetBufferInfo:1005 ...".
    if (auto injected = call.begin(std::to_string(command).c_str())) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "DS handle " + services().labels.of(handle) + " is not open");
    }
    // The search is limited to this stream, so a buffer announced on another stream is refused
    // like an unknown handle.
    const Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) {
        return call.fail(GC_ERR_INVALID_HANDLE, "buffer handle " + services().labels.of(bufferHandle) +
                                                    " is not announced on " + services().labels.of(handle));
    }
    // Producers of other makes (SIMCTI_BUFFER_INFO).
    const BufferInfoForm form = settings_.bufferInfo;
    // Must come before the answers below, or a command that the chosen form refuses would still be
    // served by the common switch.
    if (const std::optional<GC_ERROR> refusal = refusalOf(form, command)) {
        return call.fail(*refusal, "buffer information command " + std::to_string(command) +
                                       " is not served by this producer");
    }
    // The number is the same as in the common case; the type tag differs, and so does the width
    // where size_t is not 8 bytes. A consumer that assumes SIZET without reading the tag is
    // exercised this way.
    if (form == BufferInfoForm::Uint64 && command == BUFFER_INFO_SIZE_FILLED) {
        return answer(call, INFO_DATATYPE_UINT64, uint64_t{buffer->filled}, type, value, size);
    }
    // Four bytes are written in place of a size_t, which holds the count as long as it is below
    // 4294967296.
    if (form == BufferInfoForm::Uint32 && command == BUFFER_INFO_SIZE_FILLED) {
        return answer(call, INFO_DATATYPE_UINT32, static_cast<uint32_t>(buffer->filled), type, value, size);
    }
    // This form also widens the flag, from one byte to four, so the consumer has to go by the
    // reported type and size.
    if (form == BufferInfoForm::Uint32 && command == BUFFER_INFO_IS_INCOMPLETE) {
        return answer(call, INFO_DATATYPE_UINT32, uint32_t{buffer->incomplete}, type, value, size);
    }
    // At most one of the two flags is 1, and both are 0 for a buffer in state Announced or Output.
    // Filling can be seen here because produceFrameLocked releases mutex_ during the copy; until
    // it locks again, the frame fields below still hold their earlier values.
    const bool8_t queued = buffer->state == BufferState::Queued;
    const bool8_t acquiring = buffer->state == BufferState::Filling;
    switch (command) {
        case BUFFER_INFO_BASE:
            return answer(call, INFO_DATATYPE_PTR, static_cast<void*>(buffer->data.get()), type, value, size);
        case BUFFER_INFO_SIZE: return answer(call, INFO_DATATYPE_SIZET, buffer->size, type, value, size);
        case BUFFER_INFO_USER_PTR: return answer(call, INFO_DATATYPE_PTR, buffer->userPointer, type, value, size);
        case BUFFER_INFO_TIMESTAMP:
            return answer(call, INFO_DATATYPE_UINT64, buffer->deliveryNanoseconds, type, value, size);
        // Only reads the flag; asking does not clear it.
        case BUFFER_INFO_NEW_DATA: return answer(call, INFO_DATATYPE_BOOL8, bool8_t{buffer->newData}, type, value, size);
        case BUFFER_INFO_IS_QUEUED: return answer(call, INFO_DATATYPE_BOOL8, queued, type, value, size);
        case BUFFER_INFO_IS_ACQUIRING: return answer(call, INFO_DATATYPE_BOOL8, acquiring, type, value, size);
        // Set when the buffer was smaller than the payload: a 1000-byte buffer with a 1500-byte
        // payload gives 1 here and 1000 for SIZE_FILLED.
        case BUFFER_INFO_IS_INCOMPLETE:
            return answer(call, INFO_DATATYPE_BOOL8, bool8_t{buffer->incomplete}, type, value, size);
        case BUFFER_INFO_TLTYPE: return writeInfoString(call, transportLayerType, type, value, size);
        case BUFFER_INFO_SIZE_FILLED: return answer(call, INFO_DATATYPE_SIZET, buffer->filled, type, value, size);
        // Width, height and pixel format were stored with the frame, so they describe its contents
        // even if the camera's features have changed since.
        case BUFFER_INFO_WIDTH:
            return answer(call, INFO_DATATYPE_SIZET, static_cast<size_t>(buffer->width), type, value, size);
        case BUFFER_INFO_HEIGHT:
            return answer(call, INFO_DATATYPE_SIZET, static_cast<size_t>(buffer->height), type, value, size);
        // Frames that find no buffer use up a number as well, so a step from 5 to 8 shows that
        // frames 6 and 7 were not delivered on this stream.
        case BUFFER_INFO_FRAMEID: return answer(call, INFO_DATATYPE_UINT64, buffer->frameId, type, value, size);
        case BUFFER_INFO_PIXELFORMAT: return answer(call, INFO_DATATYPE_UINT64, buffer->pixelFormat, type, value, size);
        // Integer division drops the rest: 1234567 nanoseconds become 1234 microseconds.
        case BUFFER_INFO_EVENT_TIMESTAMP:  // microseconds of the delivery
            return answer(call, INFO_DATATYPE_UINT64, buffer->deliveryNanoseconds / 1000, type, value, size);
        default: return standardBufferInfoLocked(call, *buffer, command, type, value, size);
    }
}

}  // namespace SimCti
