// Buffers, their queues and the data stream's acquisition engine.
#include <algorithm>
#include <cstdlib>

#include "sim/Call.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {
namespace {

std::string notOpen(const void* handle) { return "DS handle " + services().labels.of(handle) + " is not open"; }

std::string notAnnounced(const void* buffer, const void* stream) {
    return "buffer handle " + services().labels.of(buffer) + " is not announced on " +
           services().labels.of(stream);
}

// Larger requests are refused rather than attempted.
constexpr size_t maximumBufferSize = size_t{1} << 40;

}  // namespace

// Drops the undelivered entries for one buffer from the queue of each event on the stream. The
// caller holds mutex_. The at() lookup relies on stream.events naming only handles still present
// in events_, which gcRegisterEvent and destroyEventLocked ensure by changing both together.
void Producer::removeEventsOfBufferLocked(Stream& stream, const void* buffer) {
    for (void* eventHandle : stream.events) {
        auto& queue = events_.at(eventHandle).queue;
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [buffer](const EventData& data) { return data.buffer == buffer; }),
                    queue.end());
    }
}

// Handle, out pointer and size are checked before the allocation, so a call refused for one of
// them has nothing to free. The registration itself is left to addBuffer.
GC_ERROR Producer::dsAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void* userPointer,
                                            BUFFER_HANDLE* out) {
    Call call("DSAllocAndAnnounceBuffer");
    call.handle(handle).unsignedNumber("size", size);
    if (userPointer != nullptr) call.word("private=" + pointerText(userPointer));
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the buffer handle pointer is null");
    if (size == 0) return call.fail(GC_ERR_INVALID_PARAMETER, "a buffer of 0 bytes cannot be announced");
    // Exactly 2^40 bytes is still tried; one byte more yields null without a call to calloc. A
    // refused and a failed allocation both end as GC_ERR_OUT_OF_MEMORY. calloc zeroes the memory,
    // so a buffer read before its first frame shows zeros.
    unsigned char* memory = size <= maximumBufferSize ? static_cast<unsigned char*>(std::calloc(size, 1)) : nullptr;
    if (memory == nullptr) {
        return call.fail(GC_ERR_OUT_OF_MEMORY, "cannot allocate a buffer of " + std::to_string(size) + " bytes");
    }
    return addBuffer(call, *stream, std::unique_ptr<unsigned char, BufferMemory>(memory), size, userPointer, out);
}

GC_ERROR Producer::addBuffer(Call& call, Stream& stream, std::unique_ptr<unsigned char, BufferMemory> data,
                             size_t size, void* userPointer, BUFFER_HANDLE* out) {
    void* bufferHandle = services().labels.issue(HandleKind::Buffer);
    Buffer& buffer = buffers_[bufferHandle];
    buffer.handle = bufferHandle;
    buffer.stream = stream.handle;
    buffer.data = std::move(data);
    buffer.size = size;
    buffer.userPointer = userPointer;
    stream.buffers.push_back(bufferHandle);
    *out = bufferHandle;
    call.outputHandle(bufferHandle);
    return call.ok();
}

GC_ERROR Producer::dsRevokeBuffer(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, void** memory,
                                  void** userPointer) {
    Call call("DSRevokeBuffer");
    call.handle(handle).handle(bufferHandle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle, handle));
    // Only a buffer that no queue holds may go: the engine could write into it.
    if (buffer->state != BufferState::Announced) {
        return call.fail(GC_ERR_RESOURCE_IN_USE, "buffer " + services().labels.of(bufferHandle) +
                                                     " is still queued; flush the queues first");
    }
    // The producer's own memory is freed; announced memory goes back to the caller.
    if (memory != nullptr) *memory = buffer->data.get_deleter().owned ? nullptr : buffer->data.get();
    if (userPointer != nullptr) *userPointer = buffer->userPointer;
    // Both results are read before this point because erasing the map entry destroys the Buffer
    // holding them. The handle must leave both containers: dsFlushQueue looks up the entries of
    // stream->buffers with at(), which throws for a missing one. Later buffers move down, so after
    // revoking index 0 of three, the old index 1 becomes 0.
    stream->buffers.erase(std::find(stream->buffers.begin(), stream->buffers.end(), bufferHandle));
    buffers_.erase(bufferHandle);
    return call.ok();
}

// Accepts a buffer that is Announced or Output and appends it to the input queue. Queued and
// Filling are refused, which keeps a handle from standing in stream->input twice.
GC_ERROR Producer::dsQueueBuffer(DS_HANDLE handle, BUFFER_HANDLE bufferHandle) {
    Call call("DSQueueBuffer");
    call.handle(handle).handle(bufferHandle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notAnnounced(bufferHandle, handle));
    if (buffer->state == BufferState::Queued || buffer->state == BufferState::Filling) {
        return call.fail(GC_ERR_RESOURCE_IN_USE,
                         "buffer " + services().labels.of(bufferHandle) + " is already queued");
    }
    // An Output buffer still has undelivered events. Left in place, they would hand the consumer a
    // buffer that is already waiting for its next frame.
    if (buffer->state == BufferState::Output) removeEventsOfBufferLocked(*stream, bufferHandle);
    buffer->state = BufferState::Queued;
    buffer->newData = false;
    stream->input.push_back(bufferHandle);
    return call.ok();
}

GC_ERROR Producer::dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation) {
    Call call("DSFlushQueue");
    call.handle(handle).number("op", operation);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    // The range check takes the queue operations to be consecutive values from
    // ACQ_QUEUE_INPUT_TO_OUTPUT to ACQ_QUEUE_ALL_DISCARD.
    if (operation < ACQ_QUEUE_INPUT_TO_OUTPUT || operation > ACQ_QUEUE_ALL_DISCARD) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "unknown queue operation " + std::to_string(operation));
    }
    // Delivers a buffer without an image: newData is false, yet each new-buffer event on the
    // stream gets its own entry, just as the consumer expects for an output buffer. With no such
    // event registered, the buffer simply stays in state Output.
    auto toOutput = [&](void* bufferHandle) {
        Buffer& buffer = buffers_.at(bufferHandle);
        buffer.state = BufferState::Output;
        buffer.newData = false;
        for (void* eventHandle : stream->events) {
            Event& event = events_.at(eventHandle);
            if (event.type == EVENT_NEW_BUFFER) {
                event.queue.push_back({bufferHandle, buffer.userPointer});
                ++event.fired;
            }
        }
    };
    // Empties the event queues and resets the Output buffers in one go, since an entry without its
    // Output state, or the reverse, would leave the two out of step.
    auto discardOutput = [&] {
        for (void* eventHandle : stream->events) events_.at(eventHandle).queue.clear();
        for (void* bufferHandle : stream->buffers) {
            Buffer& buffer = buffers_.at(bufferHandle);
            if (buffer.state == BufferState::Output) buffer.state = BufferState::Announced;
        }
    };
    // Buffers in stream->input can be released at once. One in state Filling keeps that state and
    // only gets a flag, so it cannot be revoked or queued again while the copy is under way.
    auto discardInput = [&] {
        for (void* bufferHandle : stream->input) buffers_.at(bufferHandle).state = BufferState::Announced;
        stream->input.clear();
        // A buffer being filled leaves the engine as soon as its copy ends.
        for (void* bufferHandle : stream->buffers) {
            Buffer& buffer = buffers_.at(bufferHandle);
            if (buffer.state == BufferState::Filling) buffer.discardAfterFill = true;
        }
    };
    switch (operation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT: {
            const std::deque<void*> input = std::move(stream->input);
            // A moved-from deque has an unspecified content, so it is cleared explicitly before
            // new buffers are queued.
            stream->input.clear();
            for (void* bufferHandle : input) toOutput(bufferHandle);
            eventChanged_.notify_all();
            break;
        }
        case ACQ_QUEUE_OUTPUT_DISCARD: discardOutput(); break;
        case ACQ_QUEUE_ALL_TO_INPUT:
        case ACQ_QUEUE_UNQUEUED_TO_INPUT: {
            // The two operations differ only here. With A Announced, B Output and C Queued,
            // ACQ_QUEUE_UNQUEUED_TO_INPUT queues A alone, while ACQ_QUEUE_ALL_TO_INPUT first turns
            // B into Announced and so queues A and B. C keeps its place ahead of them, and a
            // Filling buffer is passed over.
            if (operation == ACQ_QUEUE_ALL_TO_INPUT) discardOutput();
            for (void* bufferHandle : stream->buffers) {
                Buffer& buffer = buffers_.at(bufferHandle);
                if (buffer.state != BufferState::Announced) continue;
                buffer.state = BufferState::Queued;
                buffer.newData = false;
                stream->input.push_back(bufferHandle);
            }
            break;
        }
        case ACQ_QUEUE_ALL_DISCARD:
            discardInput();
            discardOutput();
            break;
        default: break;
    }
    return call.ok();
}

// Starting the stream is only half of what free running needs: updateFreeRunLocked also wants the
// camera command AcquisitionStart and trigger mode Off. The two starts may come in either order.
// The flags go into the call record and have no other effect here.
GC_ERROR Producer::dsStartAcquisition(DS_HANDLE handle, ACQ_START_FLAGS flags, uint64_t count) {
    Call call("DSStartAcquisition");
    call.handle(handle).number("flags", flags).unsignedNumber("count", count);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (stream->started) {
        return call.fail(GC_ERR_RESOURCE_IN_USE,
                         "acquisition already runs on " + services().labels.of(handle));
    }
    if (count == 0) return call.fail(GC_ERR_INVALID_PARAMETER, "a frame count of 0 acquires nothing");
    stream->started = true;
    stream->remaining = count;
    updateFreeRunLocked();
    return call.ok();
}

// Clears only the stream's own flag. Buffers keep their states and queues, and cameraStarted_ is
// untouched, so a later dsStartAcquisition can resume free running without another
// AcquisitionStart.
GC_ERROR Producer::dsStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags) {
    Call call("DSStopAcquisition");
    call.handle(handle).number("flags", flags);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    stream->started = false;  // stopping a stopped stream is fine
    updateFreeRunLocked();
    return call.ok();
}

// Valid indexes run from 0 to the number of announced buffers minus one, in announce order. An
// index is not a lasting name for a buffer, because dsRevokeBuffer closes the gap it makes.
GC_ERROR Producer::dsGetBufferId(DS_HANDLE handle, uint32_t index, BUFFER_HANDLE* out) {
    Call call("DSGetBufferID");
    call.handle(handle).number("index", index);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen(handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the buffer handle pointer is null");
    if (index >= stream->buffers.size()) {
        return call.fail(GC_ERR_INVALID_INDEX, "buffer index " + std::to_string(index) + " is beyond the " +
                                                   std::to_string(stream->buffers.size()) + " announced");
    }
    *out = stream->buffers[index];
    call.outputHandle(*out);
    return call.ok();
}

}  // namespace SimCti
