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

}  // namespace

LiveState::LiveState(uint32_t frameTimeout)
    : gentl(Corvane::defaultCtiPath(), true),
      grabber(gentl, 0, 0, 0, DEVICE_ACCESS_CONTROL, true),
      frameTimeoutMilliseconds(frameTimeout) {
    bufferSize = payloadSizeOf(grabber);
    grabber.allocateBuffers(4, bufferSize);
    width = grabber.imageWidth();
    height = grabber.imageHeight();
}

LiveState::~LiveState() {
    stopWorker();
    try {
        giveBackHeldBuffer();
    } catch (...) {
        // The buffer goes with the data stream's close.
    }
}

void LiveState::giveBackHeldBuffer() {
    if (std::unique_ptr<HeldFrame> frame = heldBuffer.take()) frame->buffer.requeue(grabber);
}

void LiveState::checkFrameRequest(const void* destination, long long length) const {
    if (length < 0) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: length " + decimalText(length) +
                                    " is negative");
    }
    if (static_cast<unsigned long long>(length) > bufferSize) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: length " + decimalText(length) +
                                    " exceeds the buffer size of " +
                                    decimalText(static_cast<int64_t>(bufferSize)) + " bytes");
    }
    if (destination == nullptr && length != 0) {
        throw Corvane::client_error("Corvane_SetTriggerSoftware: destination is null");
    }
}

void LiveState::checkFrameAvailable() const {
    if (!acquiring() && !heldBuffer.holdsFrame()) {
        throw Corvane::client_error(
            "Corvane_SetTriggerSoftware: the camera is not started and no frame is waiting"
            " (call Corvane_CameraStart first)");
    }
}

void LiveState::takeFrame(void* destination, size_t length) {
    std::unique_ptr<HeldFrame> frame;
    // Only the host's thread takes frames, so the frame the wait saw is still
    // there (or a newer one); the loop is only a guard.
    while (!frame) {
        if (!heldBuffer.waitForFrame(frameTimeoutMilliseconds)) {
            throw Corvane::client_error("Corvane_SetTriggerSoftware: no frame arrived within " +
                                        decimalText(frameTimeoutMilliseconds) + " ms (" +
                                        frameTimeoutVariable + ")");
        }
        moduleState.frameReady.store(false, std::memory_order_release);
        frame = heldBuffer.take();
    }
    // The buffer is out of the producer's queue until the requeue below, so
    // nothing writes into it while it is copied.
    if (length > 0) std::memcpy(destination, frame->address, length);
    frame->buffer.requeue(grabber);
}

}  // namespace Vantix
