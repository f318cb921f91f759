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
    handOff.open(bufferEntries.size());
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

// The worker's wait failed: the failure is the head call's to report when a
// call is queued (it fails at once with it), not the worker's; it is then
// rethrown as a passed failure, which the worker's loop does not show.
void LiveState::passToWaitingCalls() {
    std::string message;
    try {
        throw;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "unknown error in the wait for the producer";
    }
    if (handOff.passFailure(message)) throw PassedFailure{};
}

std::exception_ptr LiveState::giveBack(const Corvane::AcquiredBuffer& buffer) {
    try {
        deferredRequeues.requeue(buffer, grabber);
        return nullptr;
    } catch (...) {
        requeueWasKept();
        return std::current_exception();
    }
}

void LiveState::requeueWasKept() {
    // Offered again by the worker within the offer period; a worker waiting
    // without bound is asked to bound its wait.
    if (handOff.requeueKept()) endWorkerWait();
}

std::exception_ptr LiveState::lookForMore(RecordBatch& batch) {
    for (;;) {
        std::optional<Corvane::NewBufferData> next;
        try {
            next = grabber.popReady();
        } catch (...) {
            return std::current_exception();
        }
        if (!next) return nullptr;
        if (batch.count == batch.records.size()) {
            // More than the room: the oldest goes back at once.
            static_cast<void>(giveBack(Corvane::AcquiredBuffer(batch.records[0])));
            std::move(batch.records.begin() + 1, batch.records.end(), batch.records.begin());
            --batch.count;
        }
        batch.add(*next);
    }
}

bool LiveState::popAll(uint64_t timeout, bool look, RecordBatch& batch) {
    bool waited = false;
    if (!look) {
        batch.add(grabber.pop(timeout, &waited));
        if (waited) return true;
    }
    if (std::exception_ptr failure = lookForMore(batch)) {
        for (size_t i = 0; i < batch.count; ++i) static_cast<void>(giveBack(Corvane::AcquiredBuffer(batch.records[i])));
        batch.count = 0;
        std::rethrow_exception(failure);
    }
    return false;
}

std::exception_ptr LiveState::deliver(const RecordBatch& batch, bool looked) {
    // Only the newest that are kept are read; the older go back unread.
    const size_t keep = handOff.framesToKeep();
    const size_t first = batch.count > keep ? batch.count - keep : 0;
    for (size_t i = 0; i < first; ++i) giveBack(Corvane::AcquiredBuffer(batch.records[i]));
    FrameBatch frames;
    for (size_t i = first; i < batch.count; ++i) {
        const Corvane::AcquiredBuffer buffer(batch.records[i]);
        try {
            frames.add(describe(buffer));
        } catch (...) {
            // Not handed out: back to the producer, so that all buffers keep cycling.
            for (size_t j = i; j < batch.count; ++j) giveBack(Corvane::AcquiredBuffer(batch.records[j]));
            for (size_t j = 0; j < frames.count; ++j) giveBack(frames.frames[j]->buffer);
            throw;
        }
    }
    FrameBatch notKept;
    handOff.leaveWait(frames, batch.count, notKept, looked);
    std::exception_ptr refusal;
    for (size_t i = 0; i < notKept.count; ++i) {
        if (std::exception_ptr refused = giveBack(notKept.frames[i]->buffer); refused && !refusal) refusal = refused;
    }
    return refusal;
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
    const FrameHandOff::WorkerTurn turn = handOff.workerTurn([this] { return !deferredRequeues.empty(); });
    if (turn == FrameHandOff::WorkerTurn::Stop) return;
    if (turn == FrameHandOff::WorkerTurn::Offer) {
        if (refusal) std::rethrow_exception(refusal);
        return;
    }
    const bool bounded = turn == FrameHandOff::WorkerTurn::WaitBounded;
    RecordBatch batch;
    bool waited = false;
    const FrameBatch none;
    FrameBatch ignored;
    std::exception_ptr lookFailure;
    // Leaves the producer wait after a failed one, first handing the failure
    // on to a waiting call when `pass`; the wait is left whatever the pass does.
    auto leaveWaitPassing = [&](bool pass) {
        try {
            if (pass) passToWaitingCalls();
        } catch (...) {
            handOff.leaveWait(none, 0, ignored);
            throw;
        }
        handOff.leaveWait(none, 0, ignored);
    };
    try {
        batch.add(grabber.pop(bounded ? deferredRetryMilliseconds : GENTL_INFINITE, &waited));
        // Frames in hand: a call waits for this deal rather than take the
        // older untaken frame. Everything already there is fetched too, so
        // a burst is dealt from its newest frame; a failure of that look
        // comes after the frames in hand are dealt.
        handOff.workerReceiving();
        lookFailure = lookForMore(batch);
        // The worker's own refusal is reported after its pass, as the
        // earlier one: the frame is handed out all the same.
        if (std::exception_ptr refused = deliver(batch, false); refused && !refusal) refusal = refused;
    } catch (const Corvane::gentl_error& error) {
        const bool asked = error.code == GC_ERR_ABORT && handOff.abortWasAsked(true);
        const bool retryTimedOut = bounded && error.code == GC_ERR_TIMEOUT;
        leaveWaitPassing(!asked && !retryTimedOut && error.code != GC_ERR_ABORT);
        if (!asked && !retryTimedOut) throw;
    } catch (...) {
        leaveWaitPassing(true);
        throw;
    }
    if (lookFailure) {
        // Met after the frames were dealt (the wait is left already): an
        // abort is retried as any other, a failure goes to the head call or
        // is the worker's.
        try {
            std::rethrow_exception(lookFailure);
        } catch (const Corvane::gentl_error& error) {
            if (error.code == GC_ERR_ABORT) throw;
            passToWaitingCalls();
            throw;
        } catch (...) {
            passToWaitingCalls();
            throw;
        }
    }
    if (refusal) std::rethrow_exception(refusal);
}

}  // namespace Vantix
