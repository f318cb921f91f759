// Buffers, their queues and acquisition. Aravis's receiver fills buffers of
// its own pool; while acquisition runs, each frame it finishes waits in the
// pending queue until a buffer is queued, is copied into the oldest queued
// buffer, which moves to the output queue with its new-buffer events, and
// goes back to Aravis.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"

namespace ArvCti {
namespace {

// Larger requests are refused rather than attempted.
constexpr size_t maximumBufferSize = size_t{1} << 40;

std::string notAnnounced(const void* buffer) {
    return "buffer handle " + handleText(buffer) + " is not announced on this stream";
}

uint64_t microsecondsNow() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

void receive(void* user, ArvStreamCallbackType type, ArvBuffer* buffer) {
    if (type == ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE && buffer != nullptr) {
        producer().onBufferDone(*static_cast<Stream*>(user), buffer);
    }
}

// Frames Aravis never received whole: it had no buffer of its pool for
// them, or their packets did not arrive (gaps in the frame IDs). Its own
// underrun count is of packets, not frames.
uint64_t aravisMissingFrames(ArvStream* receiver) {
    return receiver != nullptr ? arv_stream_get_info_uint64_by_name(receiver, "n_missing_frames") : 0;
}

}  // namespace

void Producer::onBufferDone(Stream& stream, ArvBuffer* aravisBuffer) {
    const uint64_t now = microsecondsNow();
    Lock lock(mutex_);
    ArvStream* receiver = stream.receiver;
    if (receiver == nullptr) return;  // being dropped
    // Aravis has already put this buffer in its output queue, which this
    // producer does not use: hold the buffer, drop the output queue's
    // references, and give the held buffer back to Aravis's input once its
    // frame is taken.
    g_object_ref(aravisBuffer);
    while (ArvBuffer* done = arv_stream_try_pop_buffer(receiver)) g_object_unref(done);
    if (!stream.started || stream.remaining == 0) {
        arv_stream_push_buffer(receiver, aravisBuffer);  // not acquiring, or the frame count is reached
        return;
    }
    ++stream.counts.started;
    const bool complete = arv_buffer_get_status(aravisBuffer) == ARV_BUFFER_STATUS_SUCCESS;
    if (!complete) ++stream.counts.incomplete;
    // Parts of an incomplete frame hold an older image: it is counted and
    // dropped unless the consumer asked for such frames.
    if (!complete && !stream.device->deliverIncomplete.load()) {
        arv_stream_push_buffer(receiver, aravisBuffer);
        return;
    }
    stream.pending.push_back({aravisBuffer, now});
    // Frames wait for a queued buffer while Aravis keeps two of its pool to
    // receive into; beyond that the oldest waiting frame is lost.
    const size_t mostPending = static_cast<size_t>(std::max<int64_t>(stream.receiverSettings.receiveBuffers - 2, 1));
    while (stream.pending.size() > mostPending) {
        arv_stream_push_buffer(receiver, stream.pending.front().frame);
        stream.pending.pop_front();
        ++stream.counts.lost;
    }
    if (deliverPendingLocked(stream)) {
        lock.unlock();
        eventChanged_.notify_all();
    }
}

bool Producer::deliverPendingLocked(Stream& stream) {
    bool delivered = false;
    while (!stream.pending.empty() && !stream.input.empty() && stream.started && stream.remaining > 0) {
        const PendingFrame pending = stream.pending.front();
        stream.pending.pop_front();
        Buffer* buffer = stream.input.front();
        stream.input.pop_front();
        ArvBuffer* frame = pending.frame;
        size_t size = 0;
        const bool complete = arv_buffer_get_status(frame) == ARV_BUFFER_STATUS_SUCCESS;
        const bool isImage = complete && arv_buffer_get_payload_type(frame) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE;
        const void* data = isImage ? arv_buffer_get_image_data(frame, &size) : arv_buffer_get_data(frame, &size);
        const size_t copied = std::min(size, buffer->size);
        if (data != nullptr) std::memcpy(buffer->memory, data, copied);
        buffer->incomplete = !complete || copied < size;
        buffer->frameId = arv_buffer_get_frame_id(frame);
        buffer->timestampNs = arv_buffer_get_timestamp(frame);
        buffer->eventTimeUs = pending.receivedUs;
        buffer->filled = isImage ? copied : 0;
        buffer->width = buffer->height = 0;
        buffer->pixelFormat = 0;
        // Aravis describes the image only of a buffer it completed.
        if (isImage) {
            buffer->width = static_cast<size_t>(std::max(arv_buffer_get_image_width(frame), 0));
            buffer->height = static_cast<size_t>(std::max(arv_buffer_get_image_height(frame), 0));
            buffer->pixelFormat = arv_buffer_get_image_pixel_format(frame);
        }
        arv_stream_push_buffer(stream.receiver, frame);
        ++stream.counts.delivered;
        if (stream.remaining != GENTL_INFINITE) --stream.remaining;
        toOutputLocked(stream, *buffer);
        buffer->newData = true;
        delivered = true;
    }
    return delivered;
}

void Producer::releasePendingLocked(Stream& stream) {
    for (const PendingFrame& pending : stream.pending) {
        if (stream.receiver != nullptr) arv_stream_push_buffer(stream.receiver, pending.frame);
        else g_object_unref(pending.frame);
    }
    stream.pending.clear();
}

void Producer::toOutputLocked(Stream& stream, Buffer& buffer) {
    buffer.state = BufferState::Output;
    buffer.newData = false;
    for (Event* event : stream.events) {
        if (event->type == EVENT_NEW_BUFFER) {
            event->queue.push_back({&buffer, buffer.userPointer});
            ++event->fired;
        }
    }
}

void Producer::discardOutputLocked(Stream& stream) {
    for (Event* event : stream.events) event->queue.clear();
    for (const auto& buffer : stream.buffers) {
        if (buffer->state == BufferState::Output) buffer->state = BufferState::Announced;
    }
}

void Producer::removeEventsOfBufferLocked(Stream& stream, const Buffer* buffer) {
    for (Event* event : stream.events) {
        std::erase_if(event->queue, [buffer](const EventData& data) { return data.buffer == buffer; });
    }
}

GC_ERROR Producer::ensureReceiver(Device& device, Stream& stream) {
    size_t largest = 0;
    {
        Lock lock(mutex_);
        for (const auto& buffer : stream.buffers) largest = std::max(largest, buffer->size);
        const bool current = stream.receiver != nullptr && stream.receiverSettings.sameReceiver(device.transport) &&
                             stream.receiverBufferSize >= largest;
        // A running receiver stays as it is; changes apply once it stops.
        if (current || (stream.receiver != nullptr && stream.started)) return GC_ERR_SUCCESS;
    }
    if (largest == 0) {
        int64_t payload = 0;
        if (auto failure = readCameraInteger(device.camera, "PayloadSize", payload)) {
            return fail(failure->code, failure->message);
        }
        largest = static_cast<size_t>(std::max<int64_t>(payload, 1));
    }
    dropReceiver(stream);
    if (device.isGigE) {
        if (auto failure = prepareGigEDevice(ARV_GV_DEVICE(device.camera), device.transport)) {
            return fail(failure->code, failure->message);
        }
    }
    GError* error = nullptr;
    ArvStream* receiver = arv_device_create_stream(device.camera, receive, &stream, &error);
    if (receiver == nullptr) {
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        g_clear_error(&error);
        return fail(GC_ERR_IO, "cannot open the stream channel: " + reason);
    }
    if (device.isGigE) prepareGigEStream(receiver, device.transport);
    Lock lock(mutex_);
    stream.receiver = receiver;
    stream.receiverSettings = device.transport;
    stream.receiverBufferSize = largest;
    for (int64_t i = 0; i < device.transport.receiveBuffers; ++i) {
        arv_stream_push_buffer(receiver, arv_buffer_new(largest, nullptr));
    }
    return GC_ERR_SUCCESS;
}

void Producer::dropReceiver(Stream& stream) {
    ArvStream* receiver = nullptr;
    {
        Lock lock(mutex_);
        releasePendingLocked(stream);
        std::swap(receiver, stream.receiver);
        stream.receiverBufferSize = 0;
    }
    if (receiver == nullptr) return;
    const uint64_t missing = aravisMissingFrames(receiver);
    // Ends the receive thread (its last callbacks find no receiver) and frees
    // Aravis's buffers.
    g_object_unref(receiver);
    Lock lock(mutex_);
    stream.aravisMissing += missing;
}

void Producer::stopAcquisition(Stream& stream) {
    Lock lock(mutex_);
    stream.started = false;
    releasePendingLocked(stream);  // frames that found no buffer before the stop
}

uint64_t Producer::lostFrames(Stream& stream) {
    const uint64_t current = aravisMissingFrames(stream.receiver);
    Lock lock(mutex_);
    return stream.counts.lost + stream.aravisMissing + current;
}

GC_ERROR Producer::dsAnnounceBuffer(DS_HANDLE handle, void* memory, size_t size, void* userPointer,
                                    BUFFER_HANDLE* out) {
    return announce(handle, memory, size, userPointer, false, out);
}

GC_ERROR Producer::dsAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void* userPointer, BUFFER_HANDLE* out) {
    if (size == 0) return fail(GC_ERR_INVALID_PARAMETER, "a buffer of 0 bytes cannot be announced");
    void* memory = size <= maximumBufferSize ? std::calloc(size, 1) : nullptr;
    if (memory == nullptr) {
        return fail(GC_ERR_OUT_OF_MEMORY, "cannot allocate a buffer of " + std::to_string(size) + " bytes");
    }
    const GC_ERROR result = announce(handle, memory, size, userPointer, true, out);
    if (result != GC_ERR_SUCCESS) std::free(memory);
    return result;
}

GC_ERROR Producer::announce(DS_HANDLE handle, void* memory, size_t size, void* userPointer, bool ownsMemory,
                            BUFFER_HANDLE* out) {
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    Stream& stream = *locked.stream;
    {
        Lock lock(mutex_);
        if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the buffer handle pointer is null");
        if (memory == nullptr || size == 0) return fail(GC_ERR_INVALID_PARAMETER, "the buffer memory is null or empty");
        for (const auto& buffer : stream.buffers) {
            if (buffer->memory == memory) return fail(GC_ERR_RESOURCE_IN_USE, "this memory is already announced");
        }
        auto buffer = std::make_unique<Buffer>();
        buffer->stream = &stream;
        buffer->memory = static_cast<unsigned char*>(memory);
        buffer->ownsMemory = ownsMemory;
        buffer->size = size;
        buffer->userPointer = userPointer;
        *out = buffer.get();
        stream.buffers.push_back(std::move(buffer));
    }
    // The camera learns its stream destination now, before any start.
    const GC_ERROR result = ensureReceiver(*locked.device, stream);
    if (result != GC_ERR_SUCCESS) {
        Lock lock(mutex_);
        std::erase_if(stream.buffers, [out](const std::unique_ptr<Buffer>& each) { return each.get() == *out; });
    }
    return result;
}

GC_ERROR Producer::dsRevokeBuffer(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, void** memory, void** userPointer) {
    Lock lock(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    // A queued buffer may be written at any moment.
    if (buffer->state != BufferState::Announced) {
        return fail(GC_ERR_RESOURCE_IN_USE, "buffer " + handleText(bufferHandle) + " is still queued; flush the queues first");
    }
    removeEventsOfBufferLocked(*stream, buffer);  // a second registration may still name it
    if (memory != nullptr) *memory = buffer->ownsMemory ? nullptr : buffer->memory;
    if (userPointer != nullptr) *userPointer = buffer->userPointer;
    if (buffer->ownsMemory) std::free(buffer->memory);
    std::erase_if(stream->buffers, [buffer](const std::unique_ptr<Buffer>& each) { return each.get() == buffer; });
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsQueueBuffer(DS_HANDLE handle, BUFFER_HANDLE bufferHandle) {
    Lock lock(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle));
    if (buffer->state == BufferState::Queued) {
        return fail(GC_ERR_RESOURCE_IN_USE, "buffer " + handleText(bufferHandle) + " is already queued");
    }
    if (buffer->state == BufferState::Output) removeEventsOfBufferLocked(*stream, buffer);
    buffer->state = BufferState::Queued;
    buffer->newData = false;
    stream->input.push_back(buffer);
    if (deliverPendingLocked(*stream)) {
        lock.unlock();
        eventChanged_.notify_all();
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation) {
    if (operation < ACQ_QUEUE_INPUT_TO_OUTPUT || operation > ACQ_QUEUE_ALL_DISCARD) {
        return fail(GC_ERR_INVALID_PARAMETER, "unknown queue operation " + std::to_string(operation));
    }
    Lock lock(mutex_);
    Stream* found = findDs(handle);
    if (found == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    Stream& stream = *found;
    // The input queue is the producer's own (Aravis fills buffers of its own
    // pool), so it can be taken at any time.
    switch (operation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT:
            for (Buffer* buffer : stream.input) toOutputLocked(stream, *buffer);
            stream.input.clear();
            break;
        case ACQ_QUEUE_OUTPUT_DISCARD: discardOutputLocked(stream); break;
        case ACQ_QUEUE_ALL_TO_INPUT:
        case ACQ_QUEUE_UNQUEUED_TO_INPUT:
            if (operation == ACQ_QUEUE_ALL_TO_INPUT) discardOutputLocked(stream);
            for (const auto& buffer : stream.buffers) {
                if (buffer->state != BufferState::Announced) continue;
                buffer->state = BufferState::Queued;
                buffer->newData = false;
                stream.input.push_back(buffer.get());
            }
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            for (Buffer* buffer : stream.input) buffer->state = BufferState::Announced;
            stream.input.clear();
            discardOutputLocked(stream);
            break;
        default: break;
    }
    lock.unlock();
    eventChanged_.notify_all();
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsStartAcquisition(DS_HANDLE handle, ACQ_START_FLAGS flags, uint64_t count) {
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    if (flags != ACQ_START_FLAGS_DEFAULT) {
        return fail(GC_ERR_INVALID_PARAMETER, "start flags " + std::to_string(flags) + " are not supported");
    }
    if (count == 0) return fail(GC_ERR_INVALID_PARAMETER, "a frame count of 0 acquires nothing");
    {
        Lock lock(mutex_);
        if (locked.stream->started) return fail(GC_ERR_RESOURCE_IN_USE, "acquisition already runs on this stream");
    }
    // Normally made when the buffers were announced; made or renewed here
    // when that did not happen or the settings changed since.
    if (const GC_ERROR result = ensureReceiver(*locked.device, *locked.stream); result != GC_ERR_SUCCESS) return result;
    Lock lock(mutex_);
    locked.stream->started = true;
    locked.stream->remaining = count;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags) {
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    if (flags != ACQ_STOP_FLAGS_DEFAULT && flags != ACQ_STOP_FLAGS_KILL) {
        return fail(GC_ERR_INVALID_PARAMETER, "stop flags " + std::to_string(flags) + " are not supported");
    }
    stopAcquisition(*locked.stream);  // stopping a stopped stream is fine
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsGetBufferId(DS_HANDLE handle, uint32_t index, BUFFER_HANDLE* out) {
    Lock lock(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the buffer handle pointer is null");
    if (index >= stream->buffers.size()) {
        return fail(GC_ERR_INVALID_INDEX, "buffer index " + std::to_string(index) + " is beyond the " +
                                              std::to_string(stream->buffers.size()) + " announced");
    }
    *out = stream->buffers[index].get();
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
