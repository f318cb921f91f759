// Buffers, their queues and acquisition. While acquisition runs, the buffers
// of the input queue are handed to Aravis's receiver; its buffer-done
// callback moves each filled one to the output queue and signals the
// new-buffer events.
#include <algorithm>
#include <cstdlib>

#include "arvcti/Answers.h"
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

}  // namespace

void Producer::onBufferDone(Stream& stream, ArvBuffer* aravisBuffer) {
    const uint64_t now = microsecondsNow();
    Lock lock(mutex_);
    auto* buffer = static_cast<Buffer*>(const_cast<void*>(arv_buffer_get_user_data(aravisBuffer)));
    if (findBuffer(stream, buffer) == nullptr || buffer->state != BufferState::Submitted) return;
    if (!stream.started || stream.remaining == 0) {
        // Stopping, or the frame count is reached: back to the held input queue.
        buffer->state = BufferState::Queued;
        return;
    }
    const bool complete = arv_buffer_get_status(aravisBuffer) == ARV_BUFFER_STATUS_SUCCESS;
    if (!complete) ++stream.incomplete;
    if (!complete && !stream.device->deliverIncomplete.load()) {
        // Parts of an incomplete frame hold an older image: it is counted and
        // the buffer goes straight back to Aravis.
        arv_stream_push_buffer(stream.receiver, ARV_BUFFER(g_object_ref(aravisBuffer)));
        return;
    }
    stream.input.erase(std::find(stream.input.begin(), stream.input.end(), buffer));
    buffer->incomplete = !complete;
    buffer->frameId = arv_buffer_get_frame_id(aravisBuffer);
    buffer->timestampNs = arv_buffer_get_timestamp(aravisBuffer);
    buffer->eventTimeUs = now;
    buffer->filled = 0;
    buffer->width = buffer->height = 0;
    buffer->pixelFormat = 0;
    // Aravis describes the image only of a buffer it completed.
    if (complete && arv_buffer_get_payload_type(aravisBuffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
        arv_buffer_get_image_data(aravisBuffer, &buffer->filled);
        buffer->width = static_cast<size_t>(std::max(arv_buffer_get_image_width(aravisBuffer), 0));
        buffer->height = static_cast<size_t>(std::max(arv_buffer_get_image_height(aravisBuffer), 0));
        buffer->pixelFormat = arv_buffer_get_image_pixel_format(aravisBuffer);
    }
    ++stream.delivered;
    if (stream.remaining != GENTL_INFINITE) --stream.remaining;
    toOutputLocked(stream, *buffer);
    buffer->newData = true;
    lock.unlock();
    eventChanged_.notify_all();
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

void Producer::drainReceiverLocked(Stream& stream) {
    // Aravis keeps a reference to each buffer it filled in its own output
    // queue, which this producer does not use.
    if (stream.receiver == nullptr) return;
    while (ArvBuffer* done = arv_stream_try_pop_buffer(stream.receiver)) g_object_unref(done);
}

void Producer::submitQueuedLocked(Stream& stream) {
    if (stream.receiver == nullptr || stream.remaining == 0) return;
    drainReceiverLocked(stream);
    for (Buffer* buffer : stream.input) {
        if (buffer->state != BufferState::Queued) continue;
        buffer->state = BufferState::Submitted;
        arv_stream_push_buffer(stream.receiver, ARV_BUFFER(g_object_ref(buffer->aravisBuffer)));
    }
}

GC_ERROR Producer::startReceiver(Device& device, Stream& stream, uint64_t count) {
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
    stream.started = true;
    stream.remaining = count;
    ++stream.starts;
    submitQueuedLocked(stream);
    return GC_ERR_SUCCESS;
}

void Producer::stopReceiver(Stream& stream) {
    ArvStream* receiver = nullptr;
    {
        Lock lock(mutex_);
        std::swap(receiver, stream.receiver);
        stream.started = false;
    }
    if (receiver == nullptr) return;
    // Ends the receive thread (its last callbacks find the stream stopped)
    // and drops Aravis's references to the buffers.
    g_object_unref(receiver);
    Lock lock(mutex_);
    for (Buffer* buffer : stream.input) buffer->state = BufferState::Queued;
}

GC_ERROR Producer::dsAnnounceBuffer(DS_HANDLE handle, void* memory, size_t size, void* userPointer,
                                    BUFFER_HANDLE* out) {
    Lock lock(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the buffer handle pointer is null");
    if (memory == nullptr || size == 0) return fail(GC_ERR_INVALID_PARAMETER, "the buffer memory is null or empty");
    for (const auto& buffer : stream->buffers) {
        if (buffer->memory == memory) return fail(GC_ERR_RESOURCE_IN_USE, "this memory is already announced");
    }
    auto buffer = std::make_unique<Buffer>();
    buffer->stream = stream;
    buffer->memory = static_cast<unsigned char*>(memory);
    buffer->size = size;
    buffer->userPointer = userPointer;
    buffer->aravisBuffer = arv_buffer_new_full(size, memory, buffer.get(), nullptr);
    *out = buffer.get();
    stream->buffers.push_back(std::move(buffer));
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void* userPointer, BUFFER_HANDLE* out) {
    if (size == 0) return fail(GC_ERR_INVALID_PARAMETER, "a buffer of 0 bytes cannot be announced");
    void* memory = size <= maximumBufferSize ? std::calloc(size, 1) : nullptr;
    if (memory == nullptr) {
        return fail(GC_ERR_OUT_OF_MEMORY, "cannot allocate a buffer of " + std::to_string(size) + " bytes");
    }
    const GC_ERROR result = dsAnnounceBuffer(handle, memory, size, userPointer, out);
    if (result != GC_ERR_SUCCESS) {
        std::free(memory);
        return result;
    }
    Lock lock(mutex_);
    static_cast<Buffer*>(*out)->ownsMemory = true;
    return GC_ERR_SUCCESS;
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
    drainReceiverLocked(*stream);
    removeEventsOfBufferLocked(*stream, buffer);  // a second registration may still name it
    if (memory != nullptr) *memory = buffer->ownsMemory ? nullptr : buffer->memory;
    if (userPointer != nullptr) *userPointer = buffer->userPointer;
    g_object_unref(buffer->aravisBuffer);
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
    if (buffer->state == BufferState::Queued || buffer->state == BufferState::Submitted) {
        return fail(GC_ERR_RESOURCE_IN_USE, "buffer " + handleText(bufferHandle) + " is already queued");
    }
    if (buffer->state == BufferState::Output) removeEventsOfBufferLocked(*stream, buffer);
    buffer->state = BufferState::Queued;
    buffer->newData = false;
    stream->input.push_back(buffer);
    submitQueuedLocked(*stream);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation) {
    if (operation < ACQ_QUEUE_INPUT_TO_OUTPUT || operation > ACQ_QUEUE_ALL_DISCARD) {
        return fail(GC_ERR_INVALID_PARAMETER, "unknown queue operation " + std::to_string(operation));
    }
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    Stream& stream = *locked.stream;
    // Buffers handed to Aravis come back only when its receiver stops; an
    // input flush during acquisition restarts the receiver around it.
    const bool takesInput = operation == ACQ_QUEUE_INPUT_TO_OUTPUT || operation == ACQ_QUEUE_ALL_DISCARD;
    std::optional<uint64_t> restart;
    {
        Lock lock(mutex_);
        if (takesInput && stream.receiver != nullptr) restart = stream.remaining;
    }
    if (restart) stopReceiver(stream);
    {
        Lock lock(mutex_);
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
                submitQueuedLocked(stream);
                break;
            case ACQ_QUEUE_ALL_DISCARD:
                for (Buffer* buffer : stream.input) buffer->state = BufferState::Announced;
                stream.input.clear();
                discardOutputLocked(stream);
                break;
            default: break;
        }
    }
    eventChanged_.notify_all();
    if (restart) return startReceiver(*locked.device, stream, *restart);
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
    return startReceiver(*locked.device, *locked.stream, count);
}

GC_ERROR Producer::dsStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags) {
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    if (flags != ACQ_STOP_FLAGS_DEFAULT && flags != ACQ_STOP_FLAGS_KILL) {
        return fail(GC_ERR_INVALID_PARAMETER, "stop flags " + std::to_string(flags) + " are not supported");
    }
    stopReceiver(*locked.stream);  // stopping a stopped stream is fine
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
