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

constexpr const char* callName = "Corvane_SetTriggerSoftware";

// Between two asks that the worker's wait end: an ask that comes before the
// worker waits finds nothing to end, and one the producer refuses is no
// better a moment later, so each next ask waits twice as long.
constexpr auto firstAskPause = std::chrono::microseconds(200);
constexpr auto longestAskPause = std::chrono::milliseconds(100);
// A producer's time-out this close to the call's bound is the bound's: the
// producer's clock may end a wait a little early.
constexpr auto boundSlack = std::chrono::milliseconds(20);

std::string byteCount(size_t bytes) { return decimalText(static_cast<int64_t>(bytes)); }

// What an answer to an optional buffer query says about asking again.
enum class Answer { Told, NotThisTime, NotForThisBuffer, NotOnThisStream };

template <typename Query>
Answer askOptional(Query&& query) {
    try {
        query();
        return Answer::Told;
    } catch (const Corvane::gentl_error& error) {
        if (error.code == GC_ERR_NOT_AVAILABLE) return Answer::NotForThisBuffer;
        if (error.code == GC_ERR_NOT_IMPLEMENTED || error.code == GC_ERR_INVALID_PARAMETER) {
            return Answer::NotOnThisStream;
        }
        return Answer::NotThisTime;
    } catch (const Corvane::unexpected_data_type&) {
        return Answer::NotOnThisStream;
    } catch (const Corvane::unexpected_data_size&) {
        return Answer::NotOnThisStream;
    } catch (...) {
        return Answer::NotThisTime;
    }
}

// Completeness and filled size are optional: any failed answer means "not
// told" for this frame. Not served at all (not implemented, an invalid
// command, another data type or size): never asked again on this stream.
// Not available: not asked again for this buffer. Any other failure: asked
// again for the next frame. So a producer that lacks them costs at most one
// query per buffer, not one per frame.
template <typename Query>
void askUnlessUntold(bool& streamTells, bool& bufferTells, Query&& query) {
    if (!streamTells || !bufferTells) return;
    switch (askOptional(query)) {
        case Answer::Told:
        case Answer::NotThisTime: return;
        case Answer::NotForThisBuffer: bufferTells = false; return;
        case Answer::NotOnThisStream: streamTells = false; return;
    }
}

// The ms to ask the producer to wait for: no limit, or what is left of the
// call's bound, at least 1 and never the producer's "no limit".
uint64_t producerTimeout(const FrameHandOff::Deadline& deadline) {
    if (!deadline) return GENTL_INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - FrameHandOff::Clock::now()).count();
    return std::clamp<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(left, 1)), 1, GENTL_INFINITE - 1);
}

}  // namespace

HeldFrame LiveState::describe(const Corvane::AcquiredBuffer& buffer) {
    BufferEntry* entry = nullptr;
    for (BufferEntry& candidate : bufferEntries) {
        if (candidate.bh == buffer.bh) entry = &candidate;
    }
    if (entry == nullptr) throw Corvane::client_error("the producer delivered a buffer it did not allocate");
    bool incomplete = false;
    size_t filled = SIZE_MAX;
    askUnlessUntold(producerTellsIncomplete, entry->tellsIncomplete, [&] {
        incomplete = grabber.genTL().dsGetBufferInfoFlag(buffer.dsh, buffer.bh, BUFFER_INFO_IS_INCOMPLETE);
    });
    askUnlessUntold(producerTellsFilledSize, entry->tellsFilledSize, [&] {
        filled = static_cast<size_t>(buffer.info<uint64_t>(grabber, BUFFER_INFO_SIZE_FILLED));
    });
    return HeldFrame{buffer, entry->address, entry->size, incomplete, filled};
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
    std::shared_lock<Platform::SharedMutex> shared(bufferSet);
    try {
        deferredRequeues.retry(grabber);
    } catch (...) {
        // Still kept; the worker reports a refusal that repeats.
    }
}

// Queues a frame call for as long as it waits for a frame, and counts the
// buffer it takes as held until it returns; a frame dealt to it and never
// taken (an error on the way out) goes back to the producer.
class LiveState::SeatClaim {
public:
    SeatClaim(LiveState& state, CallSeat& seat) : state_(state), seat_(seat) { state_.handOff.callArrives(seat_); }
    ~SeatClaim() {
        state_.handOff.callLeaves(seat_);
        if (seat_.frame) static_cast<void>(state_.giveBack(std::exchange(seat_.frame, std::nullopt)->buffer));
        state_.handOff.callEnds(seat_);
    }
    SeatClaim(const SeatClaim&) = delete;
    SeatClaim& operator=(const SeatClaim&) = delete;

private:
    LiveState& state_;
    CallSeat& seat_;
};

void LiveState::frameCall(void* destination, long long requested, FrameCommand command) {
    checkFrameRequest(destination, requested);
    const size_t length = static_cast<size_t>(requested);
    CallSeat seat;
    seat.run = beginFrameRequest();
    seat.commanded = command != FrameCommand::None;
    retryDeferredRequeues();
    // Queued before the command: the worker's wait may end at once, while
    // the camera exposes, and the commanded frame is kept for this call.
    SeatClaim claim(*this, seat);
    if (command == FrameCommand::StartCycle) {
        grabber.executeFeature<Corvane::ModuleKind::Device>("StartCycle");
    } else if (command == FrameCommand::TriggerSoftware) {
        grabber.executeFeature<Corvane::ModuleKind::RemoteDevice>("TriggerSoftware");
    }
    // Shared while the call may hold a frame, so no buffer is revoked or
    // requeued under its copy.
    std::shared_lock<Platform::SharedMutex> copying(bufferSet);
    const HeldFrame frame = awaitFrame(seat);
    // The buffer is out of the producer's queue until it is given back
    // below, so nothing writes into it while it is checked and copied.
    std::string refusal;
    if (length > frame.size) {
        // The length was checked against the buffers of its time; a start on
        // another thread may since have made smaller ones.
        refusal = std::string(callName) + ": length " + byteCount(length) + " exceeds the frame's buffer of " +
                  byteCount(frame.size) + " bytes";
    } else if (frame.incomplete) {
        refusal = "Corvane_SetTriggerSoftware: the producer marked the frame incomplete";
    } else if (frame.filled < length) {
        refusal = "Corvane_SetTriggerSoftware: the frame holds " + byteCount(frame.filled) +
                  " bytes, fewer than the " + byteCount(length) + " requested";
    } else if (length > 0) {
        std::memcpy(destination, frame.address, length);
    }
    // Kept and offered again on a refusal: the copy is good whatever the
    // producer answered.
    static_cast<void>(giveBack(frame.buffer));
    if (!refusal.empty()) throw Corvane::client_error(refusal);
}

HeldFrame LiveState::awaitFrame(CallSeat& seat) {
    FrameHandOff::Deadline deadline;
    if (frameTimeoutMilliseconds != 0) {
        // A bound beyond what the clock can hold is the longest it can.
        const auto now = FrameHandOff::Clock::now();
        const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(
            FrameHandOff::Clock::time_point::max() - now);
        const auto bound = frameTimeoutMilliseconds > static_cast<uint64_t>(longest.count())
                               ? longest
                               : std::chrono::milliseconds(frameTimeoutMilliseconds);
        deadline = now + bound;
    }
    auto askWorkerAt = FrameHandOff::Clock::time_point::min();
    std::chrono::microseconds askPause = firstAskPause;
    for (;;) {
        switch (handOff.callTurn(seat, deadline, askWorkerAt)) {
            case FrameHandOff::CallTurn::Frame:
                return *std::exchange(seat.frame, std::nullopt);
            case FrameHandOff::CallTurn::TimedOut:
                throw Corvane::client_error(std::string(callName) + ": no frame arrived within " +
                                            std::to_string(frameTimeoutMilliseconds) + " ms (" +
                                            frameTimeoutVariable + ")");
            case FrameHandOff::CallTurn::Failed:
                // The worker's wait failed while this call was first in line
                // for its frame (perhaps the very frame it commanded).
                callWaitFailed(*seat.failure);
            case FrameHandOff::CallTurn::Stopped:
                throw Corvane::client_error(std::string(callName) +
                                            ": acquisition was stopped before a frame arrived");
            case FrameHandOff::CallTurn::EndWorkerWait:
                // The command went first, so this overlaps the exposure.
                endWorkerWait();
                askWorkerAt = FrameHandOff::Clock::now() + askPause;
                askPause = std::min<std::chrono::microseconds>(askPause * 2, longestAskPause);
                break;
            case FrameHandOff::CallTurn::Wait:
                waitForProducer(seat, deadline, false);
                break;
            case FrameHandOff::CallTurn::Look:
                waitForProducer(seat, deadline, true);
                break;
        }
    }
}

void LiveState::endWorkerWait() {
    // One kill: the worker leaves its wait within microseconds (with an
    // abort, or with a frame that it deals) and wakes this call. A kill
    // that came before the worker's wait began is lost, and one may fail;
    // the call's next turn then sends another after a pause.
    try {
        grabber.endPopSoon();
    } catch (...) {
    }
    handOff.workerAsked();
}

void LiveState::callWaitFailed(const std::string& message) {
    // A buffer may have left the cycle with the failure; the next start
    // queues them all afresh.
    cycleDisturbed.store(true);
    throw Corvane::client_error(std::string(callName) + ": " + message);
}

void LiveState::waitForProducer(CallSeat& seat, const FrameHandOff::Deadline& deadline, bool look) {
    RecordBatch batch;
    const FrameBatch none;
    FrameBatch ignored;
    try {
        popAll(look ? 0 : producerTimeout(deadline), look, batch);
        deliver(batch, look);
        return;
    } catch (const Corvane::gentl_error& error) {
        const bool asked = error.code == GC_ERR_ABORT && handOff.abortWasAsked(false);
        handOff.leaveWait(none, 0, ignored);
        if (error.code == GC_ERR_TIMEOUT && deadline && FrameHandOff::Clock::now() + boundSlack >= *deadline) {
            return;  // the call's own bound
        }
        if (error.code == GC_ERR_ABORT && (asked || handOff.openRun() != seat.run)) {
            return;  // a stop, or an ask meant for the worker
        }
        callWaitFailed(error.what());
    } catch (const std::exception& error) {
        handOff.leaveWait(none, 0, ignored);
        callWaitFailed(error.what());
    } catch (...) {
        handOff.leaveWait(none, 0, ignored);
        callWaitFailed("unknown error in the wait for the producer");
    }
}

}  // namespace Vantix
