// The acquisition worker: waits for each new buffer, publishes it as the
// newest frame and keeps the producer's buffer queue going.
#include <algorithm>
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
// Between two asks that the worker's wait end, while stopping: growing, so a
// kill the producer keeps refusing is not repeated in a spin.
constexpr auto firstStopAsk = std::chrono::milliseconds(1);
constexpr auto longestStopAsk = std::chrono::milliseconds(64);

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
    // A kill only reaches a pop that already waits; a pop that begins just
    // after it would wait for ever on the stopped stream. Asking until the
    // worker reports its end and no frame call waits for the producer closes
    // that gap. A kill is sent only while a pop is in progress, so a worker
    // busy elsewhere costs none; between two looks it waits for the worker's
    // end rather than sleeping, so a stop costs no more than the worker takes
    // to leave. Kills leave no trace: the one cancel trace of a teardown is
    // the sequencer's, before the producer is closed.
    auto pause = std::chrono::duration_cast<std::chrono::microseconds>(firstStopAsk);
    std::unique_lock<Platform::Mutex> guard(finishMutex);
    while (!workerFinished.load(std::memory_order_acquire) || handOff.callInWait()) {
        guard.unlock();
        if (grabber.impl().popInProgress()) {
            try {
                grabber.endPopSoon();
            } catch (...) {
            }
        }
        guard.lock();
        finished.wait_for(guard, pause, [this] { return workerFinished.load(std::memory_order_acquire); });
        pause = std::min<std::chrono::microseconds>(pause * 2, longestStopAsk);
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
        } catch (const PassedFailure&) {
            // Reported by the frame calls it was passed to; the cycle may
            // still have lost a buffer.
            state.cycleDisturbed.store(true);
            pause = 0;
            continue;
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
        std::lock_guard<Platform::Mutex> guard(state.finishMutex);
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

// The worker's wait failed while frame calls waited for their frames: the
// failure is theirs to report (each fails at once with it), not the
// worker's; it is rethrown as a passed failure, which the worker's loop
// does not show.
void LiveState::passToWaitingCalls() {
    std::string message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error in the wait for the producer";
    }
    if (handOff.failWaitingCalls(message)) throw PassedFailure{};
}

void LiveState::giveBack(const Corvane::NewBufferData& record) {
    try {
        deferredRequeues.requeue(Corvane::AcquiredBuffer(record), grabber);
    } catch (...) {
        // Kept and offered again.
    }
}

Corvane::NewBufferData LiveState::popNewest(uint64_t timeout) {
    bool waited = true;
    Corvane::NewBufferData newest = grabber.pop(timeout, &waited);
    if (waited) return newest;
    for (;;) {
        std::optional<Corvane::NewBufferData> next;
        try {
            next = grabber.popReady();
        } catch (...) {
            giveBack(newest);
            throw;
        }
        if (!next) return newest;
        giveBack(newest);
        newest = *next;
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
    if (handOff.workerTurn() == FrameHandOff::WorkerTurn::Stop) return;
    const uint64_t timeout = deferredRequeues.empty() ? GENTL_INFINITE : deferredRetryMilliseconds;
    Corvane::NewBufferData record{};
    try {
        record = popNewest(timeout);
    } catch (const Corvane::gentl_error& error) {
        handOff.workerLeavesWait(std::nullopt);
        // A frame call that takes the wait over ends the worker's: no fault.
        const bool handedOver = error.code == GC_ERR_ABORT && handOff.callWantsWait();
        const bool retryTimedOut = timeout != GENTL_INFINITE && error.code == GC_ERR_TIMEOUT;
        if (!handedOver && !retryTimedOut && error.code != GC_ERR_ABORT) passToWaitingCalls();
        if (!handedOver && !retryTimedOut) throw;
        if (refusal) std::rethrow_exception(refusal);
        return;
    } catch (...) {
        handOff.workerLeavesWait(std::nullopt);
        passToWaitingCalls();
        throw;
    }
    const Corvane::AcquiredBuffer buffer(record);
    // Every buffer the worker gives back goes back (or is kept, refused)
    // before it leaves the wait: a call that takes the wait over then sees
    // what is kept and bounds its wait to offer it again.
    std::optional<HeldFrame> frame;
    try {
        frame = describe(buffer);
    } catch (...) {
        // Not published: back to the producer, so that all buffers keep cycling.
        try {
            deferredRequeues.requeue(buffer, grabber);
        } catch (...) {
        }
        handOff.workerLeavesWait(std::nullopt);
        passToWaitingCalls();
        throw;
    }
    // The frame the host did not take in time goes back to the producer.
    if (const std::optional<HeldFrame> displaced = handOff.publish(*frame)) {
        try {
            deferredRequeues.requeue(displaced->buffer, grabber);
        } catch (...) {
            handOff.workerLeavesWait(std::nullopt);
            throw;
        }
    }
    handOff.workerLeavesWait(std::nullopt);
    if (refusal) std::rethrow_exception(refusal);
}

}  // namespace Vantix
