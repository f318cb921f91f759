// The acquisition worker: waits for each new buffer, publishes it as the
// newest frame and keeps the producer's buffer queue going.
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "api/LiveState.h"
#include "api/ModuleState.h"
#include "gentl/Errors.h"

namespace Vantix {

namespace {

constexpr uint32_t firstPauseMilliseconds = 10;
constexpr uint32_t longestPauseMilliseconds = 1000;
constexpr uint32_t pauseSliceMilliseconds = 10;

uint32_t nextPause(uint32_t pause) {
    if (pause == 0) return firstPauseMilliseconds;
    return pause >= longestPauseMilliseconds / 2 ? longestPauseMilliseconds : pause * 2;
}

}  // namespace

void LiveState::startWorker() {
    running.store(true, std::memory_order_release);
    workerFinished.store(false, std::memory_order_release);
    if (!worker.start(&LiveState::workerLoop, this)) {
        running.store(false, std::memory_order_release);
        workerFinished.store(true, std::memory_order_release);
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
    if (!worker.joinable()) return;
    try {
        grabber.stop();
    } catch (...) {
        // A failed stop must not keep the wait from being cancelled.
    }
    // cancelPop only reaches a pop that already waits; a pop that begins just
    // after it would wait for ever on the stopped stream. Cancelling until the
    // worker reports its end closes that gap.
    // Between two cancels it waits for the worker's end rather than sleeping,
    // so a stop costs no more than the worker takes to leave.
    std::unique_lock<std::mutex> guard(finishMutex);
    while (!workerFinished.load(std::memory_order_acquire)) {
        guard.unlock();
        try {
            grabber.cancelPop();
        } catch (...) {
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
            // A cancelled wait; the loop test decides whether to go on.
            if (error.code == GC_ERR_ABORT) continue;
            failure = error.what();
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error in the acquisition worker";
        }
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
    const Corvane::AcquiredBuffer buffer(grabber.pop(GENTL_INFINITE));
    std::unique_ptr<HeldFrame> frame;
    try {
        const void* address = buffer.info<void*>(grabber, BUFFER_INFO_BASE);
        if (address == nullptr) {
            throw Corvane::client_error("the producer reports no address for a delivered buffer");
        }
        frame = std::make_unique<HeldFrame>(HeldFrame{buffer, address});
    } catch (...) {
        // Not published: back to the producer, so that all buffers keep cycling.
        try {
            buffer.requeue(grabber);
        } catch (...) {
        }
        throw;
    }
    // The slot first, then the flag: the host lowers the flag before it
    // takes, so a frame in the slot always has its flag raised. (The host may
    // take the frame at once, so frame is not used after publish.)
    const void* address = frame->address;
    std::unique_ptr<HeldFrame> displaced = heldBuffer.publish(std::move(frame));
    moduleState.frameAddress.store(address, std::memory_order_release);
    moduleState.frameReady.store(true, std::memory_order_release);
    // The frame the host did not take in time goes back to the producer.
    if (displaced) displaced->buffer.requeue(grabber);
}

}  // namespace Vantix
