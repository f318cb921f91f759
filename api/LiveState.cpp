#include "api/LiveState.h"

#include <cstring>
#include <string>

#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "api/ModuleState.h"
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

LiveState::LiveState(uint32_t frameTimeout)
    : gentl(Corvane::defaultCtiPath(), true),
      grabber(gentl, 0, 0, 0, DEVICE_ACCESS_CONTROL, true),
      frameTimeoutMilliseconds(frameTimeout) {
    const size_t size = payloadSizeOf(grabber);
    grabber.allocateBuffers(4, size);
    bufferSize.store(size);
    width = grabber.imageWidth();
    height = grabber.imageHeight();
}

LiveState::~LiveState() { static_cast<void>(closeAll()); }

std::exception_ptr LiveState::closeAll() {
    stopWorker();
    std::exception_ptr failure;
    try {
        if (std::unique_ptr<HeldFrame> frame = heldBuffer.take()) frame->buffer.requeue(grabber);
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
    std::unique_lock<std::shared_mutex> exclusive(bufferSet);
    const size_t size = payloadSizeOf(grabber);
    if (size == bufferSize.load()) {
        if (cycleDisturbed.exchange(false) || !deferredRequeues.empty()) requeueIdleBuffers();
        return;
    }
    // A Width, Height or PixelFormat written since the buffers were made:
    // frames of the new size need buffers of the new size. The untaken
    // frame goes with the old set.
    heldBuffer.take();
    moduleState.frameReady.store(false, std::memory_order_release);
    deferredRequeues.clear();
    cycleDisturbed.store(false);
    bufferSize.store(0);
    grabber.allocateBuffers(4, size);
    bufferSize.store(size);
}

// A buffer can be out of the cycle after faults (a requeue refused, an event
// that could not be read and whose buffer could not be given back either):
// starting from emptied queues and queueing every buffer but the untaken
// frame's brings them all back.
void LiveState::requeueIdleBuffers() {
    std::unique_ptr<HeldFrame> held = heldBuffer.take();
    Corvane::Internal::GrabberImpl& path = grabber.impl();
    try {
        path.flushQueue(ACQ_QUEUE_ALL_DISCARD);
    } catch (...) {
        heldBuffer.publish(std::move(held));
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
    if (held) heldBuffer.publish(std::move(held));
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

uint64_t LiveState::beginFrameRequest() {
    const uint64_t run = heldBuffer.openRun();
    if (run == 0 && !heldBuffer.holdsFrame()) {
        throw Corvane::client_error(
            "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
            " (call Corvane_CameraStart first)");
    }
    return run;
}

void LiveState::retryDeferredRequeues() {
    if (deferredRequeues.empty()) return;
    std::shared_lock<std::shared_mutex> shared(bufferSet);
    try {
        deferredRequeues.retry(grabber);
    } catch (...) {
        // Still kept; the worker reports a refusal that repeats.
    }
}

void LiveState::takeFrame(uint64_t run, void* destination, size_t length) {
    for (;;) {
        switch (heldBuffer.waitForFrame(run, frameTimeoutMilliseconds)) {
            case FrameSlot::Wait::TimedOut:
                throw Corvane::client_error("Corvane_SetTriggerSoftware: no frame arrived within " +
                                            decimalText(frameTimeoutMilliseconds) + " ms (" +
                                            frameTimeoutVariable + ")");
            case FrameSlot::Wait::Stopped:
                throw Corvane::client_error(
                    "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived");
            case FrameSlot::Wait::Frame: break;
        }
        std::shared_lock<std::shared_mutex> copying(bufferSet);
        moduleState.frameReady.store(false, std::memory_order_release);
        const std::unique_ptr<HeldFrame> frame = heldBuffer.take();
        // Another host thread may have taken the frame first.
        if (!frame) continue;
        // The buffer is out of the producer's queue until it is given back
        // below, so nothing writes into it while it is checked and copied.
        std::string refusal;
        if (frame->incomplete) {
            refusal = "Corvane_SetTriggerSoftware: the producer marked the frame incomplete";
        } else if (frame->filled < length) {
            refusal = "Corvane_SetTriggerSoftware: the frame holds " + byteCount(frame->filled) +
                      " bytes, fewer than the " + byteCount(length) + " requested";
        } else if (length > 0) {
            std::memcpy(destination, frame->address, length);
        }
        try {
            deferredRequeues.requeue(frame->buffer, grabber);
        } catch (...) {
            // Kept and offered again: the copy is good whatever the producer answered.
        }
        if (!refusal.empty()) throw Corvane::client_error(refusal);
        return;
    }
}

}  // namespace Vantix
