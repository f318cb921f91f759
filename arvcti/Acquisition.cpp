// Buffers, their queues and acquisition. Aravis's receiver fills the queued
// buffers themselves (each wrapped in an Aravis buffer): while acquisition
// runs, each buffer it finishes moves to the output queue with its
// new-buffer events; otherwise it goes straight back to Aravis.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"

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
        producer().onBufferDone(*static_cast<Stream*>(user));
    }
}

// Frames the camera sent between two that arrived: those Aravis had no
// buffer for. GigE Vision frame IDs count 1..65535 and wrap past 0.
bool wrapped(uint64_t last, uint64_t next) { return last >= 0xFF00 && last <= 0xFFFF && next < 0x100; }

uint64_t framesSkipped(uint64_t last, uint64_t next) {
    if (last == 0 || next == 0) return 0;
    if (next > last) return next - last - 1;
    if (wrapped(last, next)) return (0xFFFF - last) + (next - 1);
    return 0;  // an older frame that Aravis finished late (its packets stopped)
}

const char* statusText(ArvBufferStatus status) {
    switch (status) {
        case ARV_BUFFER_STATUS_MISSING_PACKETS: return "packets missing";
        case ARV_BUFFER_STATUS_SIZE_MISMATCH: return "larger than its buffer";
        case ARV_BUFFER_STATUS_TIMEOUT: return "its packets stopped";
        case ARV_BUFFER_STATUS_ABORTED: return "aborted";
        case ARV_BUFFER_STATUS_WRONG_PACKET_ID: return "wrong packet ID";
        default: return "not received whole";
    }
}

}  // namespace

void Producer::onBufferDone(Stream& stream) {
    bool delivered = false;
    {
        Lock lock(mutex_);
        ArvStream* receiver = stream.receiver;
        // Being dropped or drained: the drain takes the buffers back.
        if (receiver == nullptr || stream.draining) return;
        // Each finished buffer is in Aravis's output queue with Aravis's
        // reference; the producer holds one of its own.
        while (ArvBuffer* done = arv_stream_try_pop_buffer(receiver)) {
            auto* buffer = static_cast<Buffer*>(const_cast<void*>(arv_buffer_get_user_data(done)));
            const uint64_t before = stream.counts.delivered;
            if (buffer != nullptr && buffer->wrap == done) bufferDoneLocked(stream, *buffer, done);
            delivered = delivered || stream.counts.delivered != before;
            g_object_unref(done);
        }
    }
    if (delivered) eventChanged_.notify_all();
}

void Producer::bufferDoneLocked(Stream& stream, Buffer& buffer, ArvBuffer* frame) {
    buffer.inAravis = false;
    std::erase(stream.input, &buffer);
    auto backToAravis = [&] {
        stream.input.push_back(&buffer);
        pushQueuedLocked(stream);
    };
    // Not acquiring, or the frame count is reached: the buffer stays queued.
    if (!stream.started || stream.remaining == 0) return backToAravis();
    const ArvBufferStatus status = arv_buffer_get_status(frame);
    const bool complete = status == ARV_BUFFER_STATUS_SUCCESS;
    const uint64_t frameId = arv_buffer_get_frame_id(frame);
    const uint64_t skipped = framesSkipped(stream.lastFrameId, frameId);
    if (stream.lastFrameId == 0 || frameId > stream.lastFrameId || wrapped(stream.lastFrameId, frameId)) {
        stream.lastFrameId = frameId;
    }
    // A buffer given to Aravis while it had none may have joined a frame
    // part-way (Aravis takes a buffer for whichever packet comes first):
    // the frame's missing start was lost for want of a buffer, not on the
    // link, and is counted so.
    if (!complete && buffer.mayJoinPartWay) {
        stream.counts.lost += skipped + 1;
        return backToAravis();
    }
    ++stream.counts.started;
    stream.counts.lost += skipped;
    if (!complete) {
        ++stream.counts.incomplete;
        traces().text('W', ("frame " + std::to_string(arv_buffer_get_frame_id(frame)) + " incomplete: " +
                            statusText(status))
                               .c_str());
        // Parts of an incomplete frame may hold an older image: dropped when
        // the consumer asked so, else delivered marked incomplete.
        if (!stream.device->deliverIncomplete.load()) return backToAravis();
    }
    size_t size = 0;
    const bool isImage = complete && arv_buffer_get_payload_type(frame) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE;
    if (isImage) arv_buffer_get_image_data(frame, &size);
    buffer.incomplete = !complete;
    buffer.frameId = arv_buffer_get_frame_id(frame);
    buffer.timestampNs = arv_buffer_get_timestamp(frame);
    buffer.eventTimeUs = microsecondsNow();
    buffer.filled = isImage ? std::min(size, buffer.size) : 0;
    buffer.width = buffer.height = 0;
    buffer.pixelFormat = 0;
    // Aravis describes the image only of a buffer it completed.
    if (isImage) {
        buffer.width = static_cast<size_t>(std::max(arv_buffer_get_image_width(frame), 0));
        buffer.height = static_cast<size_t>(std::max(arv_buffer_get_image_height(frame), 0));
        buffer.pixelFormat = arv_buffer_get_image_pixel_format(frame);
    }
    ++stream.counts.delivered;
    if (stream.remaining != GENTL_INFINITE) --stream.remaining;
    toOutputLocked(stream, buffer);
    buffer.newData = true;
}

void Producer::pushQueuedLocked(Stream& stream) {
    if (stream.receiver == nullptr || stream.draining) return;
    bool aravisHasOne = false;
    for (const auto& buffer : stream.buffers) aravisHasOne = aravisHasOne || buffer->inAravis;
    for (Buffer* buffer : stream.input) {
        if (buffer->inAravis) continue;
        g_object_ref(buffer->wrap);  // Aravis's, given back when it pops or drops it
        buffer->inAravis = true;
        buffer->mayJoinPartWay = !aravisHasOne;
        aravisHasOne = true;
        arv_stream_push_buffer(stream.receiver, buffer->wrap);
    }
}

void Producer::drainReceiver(Stream& stream) {
    ArvStream* receiver = nullptr;
    {
        Lock lock(mutex_);
        receiver = stream.receiver;
        if (receiver == nullptr) return;
        stream.draining = true;
    }
    // Joins the receive thread (no callback runs after it) and drops
    // Aravis's references to every buffer, filled or not: none is written
    // into any more.
    arv_stream_stop_thread(receiver, TRUE);
    Lock lock(mutex_);
    for (const auto& buffer : stream.buffers) buffer->inAravis = false;
    stream.draining = false;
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
    // A lost camera gets its receiver when it is reopened.
    if (device.lost.load()) return GC_ERR_SUCCESS;
    {
        Lock lock(mutex_);
        const bool current = stream.receiver != nullptr && stream.receiverSettings.sameReceiver(device.transport);
        // A running receiver stays as it is; changes apply once it stops.
        if (current || (stream.receiver != nullptr && stream.started)) return GC_ERR_SUCCESS;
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
    pushQueuedLocked(stream);
    return GC_ERR_SUCCESS;
}

void Producer::dropReceiver(Stream& stream) {
    drainReceiver(stream);
    ArvStream* receiver = nullptr;
    {
        Lock lock(mutex_);
        std::swap(receiver, stream.receiver);
    }
    if (receiver == nullptr) return;
    // Its teardown stops a running receive thread; one runs again, with no
    // buffer to write into.
    arv_stream_start_thread(receiver);
    // Its teardown tells the camera to stop sending, which waits out
    // Aravis's retries when the camera is gone: then a thread of its own
    // does it, so that closing returns at once. No buffer is in it now.
    if (stream.device->lost.load()) {
        std::thread([receiver] { g_object_unref(receiver); }).detach();
    } else {
        g_object_unref(receiver);
    }
}

void Producer::stopAcquisition(Stream& stream) {
    Lock lock(mutex_);
    stream.started = false;
}

uint64_t Producer::lostFrames(Stream& stream) {
    Lock lock(mutex_);
    return stream.counts.lost;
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
        // Aravis writes into the memory but never frees it; the handle lets a
        // finished Aravis buffer name its GenTL buffer.
        buffer->wrap = arv_buffer_new_full(size, memory, buffer.get(), nullptr);
        *out = buffer.get();
        stream.buffers.push_back(std::move(buffer));
    }
    // The camera learns its stream destination now, before any start.
    const GC_ERROR result = ensureReceiver(*locked.device, stream);
    if (result != GC_ERR_SUCCESS) {
        Lock lock(mutex_);
        for (const auto& each : stream.buffers) {
            if (each.get() == *out) g_object_unref(each->wrap);
        }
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
    // A queued buffer is Aravis's and may be written at any moment; a buffer
    // in no queue is in no Aravis queue either (flushing takes them back).
    if (buffer->state != BufferState::Announced || buffer->inAravis) {
        return fail(GC_ERR_RESOURCE_IN_USE, "buffer " + handleText(bufferHandle) + " is still queued; flush the queues first");
    }
    removeEventsOfBufferLocked(*stream, buffer);  // a second registration may still name it
    if (memory != nullptr) *memory = buffer->ownsMemory ? nullptr : buffer->memory;
    if (userPointer != nullptr) *userPointer = buffer->userPointer;
    g_object_unref(buffer->wrap);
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
    pushQueuedLocked(*stream);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation) {
    if (operation < ACQ_QUEUE_INPUT_TO_OUTPUT || operation > ACQ_QUEUE_ALL_DISCARD) {
        return fail(GC_ERR_INVALID_PARAMETER, "unknown queue operation " + std::to_string(operation));
    }
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    Stream& stream = *locked.stream;
    // Emptying the input queue takes its buffers back from Aravis first, so
    // that none of them is written into once it is the consumer's again.
    const bool emptiesInput = operation == ACQ_QUEUE_INPUT_TO_OUTPUT || operation == ACQ_QUEUE_ALL_DISCARD;
    if (emptiesInput) drainReceiver(stream);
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
            pushQueuedLocked(stream);
            break;
        case ACQ_QUEUE_ALL_DISCARD:
            for (Buffer* buffer : stream.input) buffer->state = BufferState::Announced;
            stream.input.clear();
            discardOutputLocked(stream);
            break;
        default: break;
    }
    if (emptiesInput && stream.receiver != nullptr) {
        arv_stream_start_thread(stream.receiver);
        pushQueuedLocked(stream);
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
    if (auto gone = reachCamera(*locked.device)) return fail(gone->code, gone->message);
    // Normally made when the buffers were announced; made or renewed here
    // when that did not happen or the settings changed since.
    if (const GC_ERROR result = ensureReceiver(*locked.device, *locked.stream); result != GC_ERR_SUCCESS) return result;
    Lock lock(mutex_);
    locked.stream->started = true;
    locked.stream->remaining = count;
    locked.stream->lastFrameId = 0;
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
