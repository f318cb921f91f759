// The host's frame call: waits for the newest frame, checks and copies it,
// and gives its buffer back.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "api/LiveState.h"
#include "gentl/Errors.h"

namespace Vantix {

namespace {

std::string byteCount(size_t bytes) { return decimalText(static_cast<int64_t>(bytes)); }

// A query the producer does not know is not asked again; any other failure
// is the frame's.
template <typename Query>
void askUnlessUnknown(bool& producerTells, Query&& query) {
    if (!producerTells) return;
    try {
        query();
    } catch (const Corvane::gentl_error& error) {
        if (error.code != GC_ERR_NOT_IMPLEMENTED) throw;
        producerTells = false;
    }
}

}  // namespace

HeldFrame LiveState::describe(const Corvane::AcquiredBuffer& buffer) {
    const void* address = nullptr;
    for (const auto& [bh, base] : bufferAddresses) {
        if (bh == buffer.bh) address = base;
    }
    if (address == nullptr) throw Corvane::client_error("the producer delivered a buffer it did not allocate");
    bool incomplete = false;
    size_t filled = SIZE_MAX;
    askUnlessUnknown(producerTellsIncomplete, [&] {
        incomplete = grabber.genTL().dsGetBufferInfoFlag(buffer.dsh, buffer.bh, BUFFER_INFO_IS_INCOMPLETE);
    });
    askUnlessUnknown(producerTellsFilledSize, [&] {
        filled = static_cast<size_t>(buffer.info<uint64_t>(grabber, BUFFER_INFO_SIZE_FILLED));
    });
    return HeldFrame{buffer, address, incomplete, filled};
}

uint64_t LiveState::beginFrameRequest() {
    const uint64_t run = handOff.openRun();
    if (run == 0 && !handOff.holdsFrame()) {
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
        switch (handOff.waitForFrame(run, frameTimeoutMilliseconds)) {
            case FrameHandOff::Wait::TimedOut:
                throw Corvane::client_error("Corvane_SetTriggerSoftware: no frame arrived within " +
                                            decimalText(frameTimeoutMilliseconds) + " ms (" +
                                            frameTimeoutVariable + ")");
            case FrameHandOff::Wait::Stopped:
                throw Corvane::client_error(
                    "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived");
            case FrameHandOff::Wait::Frame: break;
        }
        std::shared_lock<std::shared_mutex> copying(bufferSet);
        const std::optional<HeldFrame> frame = handOff.take();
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
