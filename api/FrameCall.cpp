// The host's frame call: waits for the newest frame, checks and copies it,
// and gives its buffer back.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "api/LiveState.h"
#include "gentl/Errors.h"

namespace Vantix {

namespace {

// The exception being handled, as the worker reports it.
FrameHandOff::WaitFailure currentFailure() {
    try {
        throw;
    } catch (const Corvane::gentl_error& error) {
        return {error.code == GC_ERR_ABORT, error.what()};
    } catch (const std::exception& error) {
        return {false, error.what()};
    } catch (...) {
        return {false, "unknown error in a frame call's wait for the producer"};
    }
}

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

// Counts a frame call in as wanting the producer wait, for as long as it
// does: the worker leaves the wait to it meanwhile.
class LiveState::WaitClaim {
public:
    WaitClaim(FrameHandOff& handOff, bool wanted) : handOff_(handOff), wanted_(wanted) {
        if (wanted_) handOff_.callArrives();
    }
    ~WaitClaim() { drop(); }
    WaitClaim(const WaitClaim&) = delete;
    WaitClaim& operator=(const WaitClaim&) = delete;

    bool wanted() const { return wanted_; }
    void drop() {
        if (wanted_) handOff_.callDropsWait();
        wanted_ = false;
    }

private:
    FrameHandOff& handOff_;
    bool wanted_;
};

void LiveState::frameCall(void* destination, long long requested, FrameCommand command) {
    checkFrameRequest(destination, requested);
    const size_t length = static_cast<size_t>(requested);
    const uint64_t run = beginFrameRequest();
    retryDeferredRequeues();
    // Counted in before the command: the worker's wait may end at once, while
    // the camera exposes.
    WaitClaim claim(handOff, run != 0);
    if (command == FrameCommand::StartCycle) {
        grabber.executeFeature<Corvane::ModuleKind::Device>("StartCycle");
    } else if (command == FrameCommand::TriggerSoftware) {
        grabber.executeFeature<Corvane::ModuleKind::RemoteDevice>("TriggerSoftware");
    }
    // Shared while the call may hold a frame, so no buffer is revoked or
    // requeued under its copy.
    std::shared_lock<std::shared_mutex> copying(bufferSet);
    const HeldFrame frame = awaitFrame(run, claim);
    // The buffer is out of the producer's queue until it is given back
    // below, so nothing writes into it while it is checked and copied.
    std::string refusal;
    if (frame.incomplete) {
        refusal = "Corvane_SetTriggerSoftware: the producer marked the frame incomplete";
    } else if (frame.filled < length) {
        refusal = "Corvane_SetTriggerSoftware: the frame holds " + byteCount(frame.filled) +
                  " bytes, fewer than the " + byteCount(length) + " requested";
    } else if (length > 0) {
        std::memcpy(destination, frame.address, length);
    }
    try {
        deferredRequeues.requeue(frame.buffer, grabber);
    } catch (...) {
        // Kept and offered again: the copy is good whatever the producer answered.
    }
    if (!refusal.empty()) throw Corvane::client_error(refusal);
}

HeldFrame LiveState::awaitFrame(uint64_t run, WaitClaim& claim) {
    FrameHandOff::Deadline deadline;
    if (frameTimeoutMilliseconds != 0) {
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(frameTimeoutMilliseconds);
    }
    bool workerAsked = false;
    std::optional<HeldFrame> frame;
    for (;;) {
        switch (handOff.callTurn(run, deadline, claim.wanted(), workerAsked, frame)) {
            case FrameHandOff::CallTurn::Frame:
                // The worker waits again while this call copies.
                claim.drop();
                return *frame;
            case FrameHandOff::CallTurn::TimedOut:
                throw Corvane::client_error("Corvane_SetTriggerSoftware: no frame arrived within " +
                                            decimalText(frameTimeoutMilliseconds) + " ms (" +
                                            frameTimeoutVariable + ")");
            case FrameHandOff::CallTurn::Stopped:
                throw Corvane::client_error(
                    "Corvane_SetTriggerSoftware: acquisition was stopped before a frame arrived");
            case FrameHandOff::CallTurn::EndWorkerWait:
                // The command went first, so this overlaps the exposure.
                workerAsked = endWorkerWait();
                break;
            case FrameHandOff::CallTurn::Wait:
                workerAsked = false;
                frame = waitForProducer(deadline, claim);
                if (!frame) break;
                claim.drop();
                return *frame;
        }
    }
}

bool LiveState::endWorkerWait() {
    // One kill: the worker leaves its wait within microseconds (with an
    // abort, or with a frame that it publishes) and wakes this call. A kill
    // that came before the worker's wait began is lost; the call's next turn
    // then sends another after a while.
    try {
        grabber.endPopSoon();
    } catch (...) {
        return false;
    }
    return true;
}

std::optional<HeldFrame> LiveState::waitForProducer(const FrameHandOff::Deadline& deadline, WaitClaim& claim) {
    uint64_t timeout = GENTL_INFINITE;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeout = static_cast<uint64_t>(std::max<int64_t>(left.count(), 1));
    }
    // A failure goes to the worker, which reports it once and backs off as
    // for its own; the call then takes the worker's frames.
    const auto handOver = [&](FrameHandOff::WaitFailure failure) {
        handOff.callLeavesWait(std::move(failure));
        claim.drop();
    };
    Corvane::NewBufferData record{};
    try {
        record = grabber.pop(timeout);
    } catch (const Corvane::gentl_error& error) {
        if (error.code == GC_ERR_TIMEOUT && deadline) {
            handOff.callLeavesWait(std::nullopt);
        } else {
            handOver(currentFailure());
        }
        return std::nullopt;
    } catch (...) {
        handOver(currentFailure());
        return std::nullopt;
    }
    const Corvane::AcquiredBuffer buffer(record);
    try {
        const HeldFrame frame = describe(buffer);
        handOff.callLeavesWait(std::nullopt);
        return frame;
    } catch (...) {
        // Not handed out: back to the producer, so that all buffers keep cycling.
        try {
            deferredRequeues.requeue(buffer, grabber);
        } catch (...) {
        }
        handOver(currentFailure());
        return std::nullopt;
    }
}

}  // namespace Vantix
