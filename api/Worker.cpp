// The acquisition worker: waits for each new buffer, publishes it as the
// newest frame and keeps the producer's buffer queue going.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "api/LiveState.h"
#include "gentl/Errors.h"

namespace Vantix {

namespace {

constexpr uint32_t firstPauseMilliseconds = 10;
constexpr uint32_t longestPauseMilliseconds = 1000;
constexpr uint32_t pauseSliceMilliseconds = 10;
// While a refused requeue waits to be offered again, the worker's wait for a
// frame is bounded by this, so the offer is repeated even if no frame comes.
constexpr uint64_t deferredRetryMilliseconds = 10;

uint32_t nextPause(uint32_t pause) {
    if (pause == 0) return firstPauseMilliseconds;
    return pause >= longestPauseMilliseconds / 2 ? longestPauseMilliseconds : pause * 2;
}

}  // namespace

void LiveState::startWorker() {
    running.store(true, std::memory_order_release);
    workerFinished.store(false, std::memory_order_release);
    handOff.open();
    if (!worker.start(&LiveState::workerLoop, this)) {
        running.store(false, std::memory_order_release);
        workerFinished.store(true, std::memory_order_release);
        handOff.close();
        try {
            grabber.stop();
        } catch (...) {
            // The thread failure is the error to report.
        }
        throw Corvane::client_error(
            "Corvane_CameraStart: cannot create the acquisition thread; acquisition stopped again");
    }
}

void LiveState::stopWorker() {
    running.store(false, std::memory_order_release);
    // Frame calls waiting on another thread return now, not at their bound.
    handOff.close();
    if (!worker.joinable()) return;
    try {
        grabber.stop();
    } catch (...) {
        // A failed stop must not keep the wait from being cancelled.
    }
    // cancelPop only reaches a pop that already waits; a pop that begins just
    // after it would wait for ever on the stopped stream. Cancelling until the
    // worker reports its end and no frame call waits for the producer closes
    // that gap. A cancel is sent only while a
    // pop is in progress, so a worker busy elsewhere costs no cancels (and
    // no traces); between two looks it waits for the worker's end rather
    // than sleeping, so a stop costs no more than the worker takes to leave.
    std::unique_lock<std::mutex> guard(finishMutex);
    while (!workerFinished.load(std::memory_order_acquire) || handOff.callInWait()) {
        guard.unlock();
        if (grabber.impl().popInProgress()) {
            try {
                grabber.cancelPop();
            } catch (...) {
            }
        }
        guard.lock();
        finished.wait_for(guard, std::chrono::milliseconds(1),
                          [this] { return workerFinished.load(std::memory_order_acquire); });
    }
    guard.unlock();
    worker.join();
}

uint32_t LiveState::workerLoop(void* argument) {
    LiveState& state = *static_cast<LiveState*>(argument);
    uint32_t pause = 0;
    while (state.running.load(std::memory_order_acquire)) {
        std::string failure;
        try {
            state.runOnePass();
            pause = 0;
            continue;
        } catch (const Corvane::gentl_error& error) {
            if (error.code == GC_ERR_ABORT) {
                // A cancelled wait: the end of the worker when stopping. An
                // abort that comes while running (a reconfiguration, say)
                // is retried, after a pause if it repeats.
                if (state.running.load(std::memory_order_acquire) && pause != 0) state.backOff(pause);
                pause = nextPause(pause);
                continue;
            }
            failure = error.what();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error in the acquisition worker";
        }
        state.cycleDisturbed.store(true);
        Platform::showErrorMessage(failure);
        // A failure that repeats at once (a refused wait, say) must not flood
        // the user or spin the processor.
        pause = nextPause(pause);
        state.backOff(pause);
    }
    {
        std::lock_guard<std::mutex> guard(state.finishMutex);
        state.workerFinished.store(true, std::memory_order_release);
    }
    state.finished.notify_all();
    return 1;
}

void LiveState::backOff(uint32_t milliseconds) {
    for (uint32_t slept = 0; slept < milliseconds && running.load(std::memory_order_acquire);
         slept += pauseSliceMilliseconds) {
        Platform::sleepMilliseconds(pauseSliceMilliseconds);
    }
}

void LiveState::runOnePass() {
    // A requeue refused earlier is offered first; its refusal is reported
    // after this pass's frame, which goes on with the other buffers.
    std::exception_ptr refusal;
    try {
        deferredRequeues.retry(grabber);
    } catch (...) {
        refusal = std::current_exception();
    }
    std::optional<FrameHandOff::WaitFailure> callFailure;
    switch (handOff.workerTurn(callFailure)) {
        case FrameHandOff::WorkerTurn::Stop: return;
        case FrameHandOff::WorkerTurn::Report:
            if (callFailure->aborted) throw Corvane::gentl_error(GC_ERR_ABORT, callFailure->message);
            throw Corvane::client_error(callFailure->message);
        case FrameHandOff::WorkerTurn::Wait: break;
    }
    const uint64_t timeout = deferredRequeues.empty() ? GENTL_INFINITE : deferredRetryMilliseconds;
    Corvane::NewBufferData record{};
    try {
        record = grabber.pop(timeout);
    } catch (const Corvane::gentl_error& error) {
        handOff.workerLeavesWait(std::nullopt);
        // A frame call that takes the wait over ends the worker's: no fault.
        const bool handedOver = error.code == GC_ERR_ABORT && handOff.callWantsWait();
        const bool retryTimedOut = timeout != GENTL_INFINITE && error.code == GC_ERR_TIMEOUT;
        if (!handedOver && !retryTimedOut) throw;
        if (refusal) std::rethrow_exception(refusal);
        return;
    } catch (...) {
        handOff.workerLeavesWait(std::nullopt);
        throw;
    }
    const Corvane::AcquiredBuffer buffer(record);
    std::optional<HeldFrame> frame;
    try {
        frame = describe(buffer);
    } catch (...) {
        handOff.workerLeavesWait(std::nullopt);
        // Not published: back to the producer, so that all buffers keep cycling.
        try {
            deferredRequeues.requeue(buffer, grabber);
        } catch (...) {
        }
        throw;
    }
    // The frame the host did not take in time goes back to the producer.
    if (const std::optional<HeldFrame> displaced = handOff.workerLeavesWait(frame)) {
        deferredRequeues.requeue(displaced->buffer, grabber);
    }
    if (refusal) std::rethrow_exception(refusal);
}

}  // namespace Vantix
