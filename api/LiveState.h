// Vantix::LiveState: the card binding, the acquisition path and its buffers,
// and the acquisition worker, as built by Corvane_Init.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "api/FrameSlot.h"
#include "gentl/GenTL.h"
#include "grabber/Grabber.h"
#include "platform/Platform.h"

namespace Vantix {

class LiveState {
public:
    // Loads the producer chosen by the environment, opens interface 0,
    // device 0 with control access, its camera and data stream 0, allocates
    // four buffers of the payload size and reads the image size. Throws;
    // nothing stays open on failure.
    explicit LiveState(uint32_t frameTimeout);
    // Stops the worker, gives an untaken frame back (a failure is ignored:
    // the buffer goes with the data stream), then closes the path and
    // unloads the producer. Corvane_Dispose calls giveBackHeldBuffer first,
    // so that it can report that failure.
    virtual ~LiveState();
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    // Starts the worker after acquisition was started; a failed thread
    // creation stops acquisition again and throws client_error.
    void startWorker();
    // Ends the worker if one runs; never throws, always returns.
    void stopWorker();
    // Gives the untaken frame, if any, back to the producer. Throws.
    void giveBackHeldBuffer();

    bool acquiring() const { return worker.joinable(); }

    // Waits (bounded by the frame timeout) for the newest frame, copies
    // length bytes of it to destination and gives its buffer back. Throws
    // client_error when no frame comes; the arguments are checked by the
    // caller with checkFrameRequest.
    void takeFrame(void* destination, size_t length);
    // Throws client_error for a length outside 0..bufferSize or a null
    // destination with a non-zero length.
    void checkFrameRequest(const void* destination, long long length) const;
    // Throws client_error when acquisition is stopped and no frame waits.
    void checkFrameAvailable() const;

    Corvane::GenTL gentl;
    Corvane::Grabber<Corvane::CallbackOnDemand> grabber;
    Platform::Thread worker;
    // The delivered buffer kept out of the producer's queue: the newest
    // frame not yet taken by the host.
    FrameSlot heldBuffer;
    std::atomic<bool> running{false};
    int64_t width = 0;
    int64_t height = 0;
    // Bytes of each of the four buffers; the limit of a frame request.
    size_t bufferSize = 0;
    uint32_t frameTimeoutMilliseconds;

private:
    static uint32_t workerLoop(void* state);
    void runOnePass();
    void backOff(uint32_t milliseconds);

    // Raised by the worker as its last act, so stopWorker knows when to stop
    // cancelling; the condition variable wakes stopWorker at once.
    std::atomic<bool> workerFinished{true};
    std::mutex finishMutex;
    std::condition_variable finished;
};

}  // namespace Vantix
