#include "api/LiveState.h"

#include <cstring>
#include <string>

#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "gentl/Errors.h"

namespace Vantix {

namespace {

// The buffer size is read here rather than by allocateBuffers, so that the
// frame requests can be checked against it; the producer sees the same calls.
size_t payloadSizeOf(Corvane::Grabber<Corvane::CallbackOnDemand>& grabber) {
    const int64_t size = grabber.impl().payloadSize();
    if (size <= 0) {
        throw Corvane::client_error("the data stream reports a PayloadSize of " + decimalText(size));
    }
    return static_cast<size_t>(size);
}

std::string byteCount(size_t bytes) { return decimalText(static_cast<int64_t>(bytes)); }

}  // namespace

LiveState::LiveState(uint64_t frameTimeout)
    : gentl(Corvane::defaultCtiPath(), true),
      grabber(gentl, 0, 0, 0, DEVICE_ACCESS_CONTROL, true),
      frameTimeoutMilliseconds(frameTimeout) {
    const size_t size = payloadSizeOf(grabber);
    grabber.allocateBuffers(4, size);
    rememberBufferAddresses(size);
    bufferSize.store(size);
    width = grabber.imageWidth();
    height = grabber.imageHeight();
}

LiveState::~LiveState() { static_cast<void>(closeAll()); }

std::exception_ptr LiveState::closeAll() {
    if (closed) return nullptr;
    closed = true;
    stopWorker();
    std::exception_ptr failure;
    try {
        if (const std::optional<HeldFrame> frame = handOff.take()) frame->buffer.requeue(grabber);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever is still refused goes with the data stream.
    deferredRequeues.clear();
    if (std::exception_ptr closing = grabber.impl().closeAll(); closing && !failure) failure = closing;
    try {
        gentl.close();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    grabber.impl().forgetHandles();
    return failure;
}

void LiveState::prepareBuffers() {
    std::unique_lock<Platform::SharedMutex> exclusive(bufferSet);
    const size_t size = payloadSizeOf(grabber);
    if (size == bufferSize.load()) {
        if (cycleDisturbed.exchange(false) || !deferredRequeues.empty()) requeueIdleBuffers();
        return;
    }
    // A Width, Height or PixelFormat written since the buffers were made:
    // frames of the new size need buffers of the new size. The untaken
    // frame goes with the old set.
    handOff.take();
    deferredRequeues.clear();
    cycleDisturbed.store(false);
    bufferSize.store(0);
    bufferEntries.clear();
    grabber.allocateBuffers(4, size);
    rememberBufferAddresses(size);
    bufferSize.store(size);
}

void LiveState::rememberBufferAddresses(size_t size) {
    Corvane::Internal::GrabberImpl& path = grabber.impl();
    const DS_HANDLE dsh = path.dataStream();
    std::vector<BufferEntry> entries;
    for (BUFFER_HANDLE bh : path.bufferHandles()) {
        const void* address = grabber.genTL().dsGetBufferInfo<void*>(dsh, bh, BUFFER_INFO_BASE);
        if (address == nullptr) throw Corvane::client_error("the producer reports no address for a buffer it allocated");
        entries.push_back(BufferEntry{bh, address, size});
    }
    bufferEntries = std::move(entries);
}

// A buffer can be out of the cycle after faults (a requeue refused, an event
// that could not be read and whose buffer could not be given back either):
// starting from emptied queues and queueing every buffer but the untaken
// frame's brings them all back.
void LiveState::requeueIdleBuffers() {
    const std::optional<HeldFrame> held = handOff.take();
    Corvane::Internal::GrabberImpl& path = grabber.impl();
    try {
        path.flushQueue(ACQ_QUEUE_ALL_DISCARD);
    } catch (...) {
        if (held) handOff.restore(*held);
        throw;
    }
    deferredRequeues.clear();
    const DS_HANDLE dsh = path.dataStream();
    for (BUFFER_HANDLE bh : path.bufferHandles()) {
        if (bh == nullptr || (held && held->buffer.bh == bh)) continue;
        try {
            deferredRequeues.requeue(Corvane::AcquiredBuffer(Corvane::NewBufferData{dsh, bh, nullptr, 0}), grabber);
        } catch (...) {
            // Kept; the worker offers it again and reports a repeated refusal.
        }
    }
    if (held) handOff.restore(*held);
}

void LiveState::checkFrameRequest(const void* destination, long long length) const {
    if (length < 0) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: length " + decimalText(length) +
                                    " is negative");
    }
    const size_t limit = bufferSize.load();
    if (static_cast<unsigned long long>(length) > limit) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: length " + decimalText(length) +
                                    " exceeds the buffer size of " + byteCount(limit) + " bytes");
    }
    if (destination == nullptr && length != 0) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: destination is null");
    }
}

}  // namespace Vantix
