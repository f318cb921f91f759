// Vantix::LiveState: the card binding, the acquisition path and its buffers,
// and the acquisition worker, as built by Corvane_Init.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/Sync.h"
#include "api/DeferredRequeues.h"
#include "api/FrameHandOff.h"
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
    explicit LiveState(uint64_t frameTimeout);
    // Stops the worker, gives an untaken frame back and closes everything,
    // dropping failures; Corvane_Dispose calls closeAll first to report them.
    virtual ~LiveState();
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    // Makes the buffers ready for a start: a new set when PayloadSize no
    // longer matches the buffers; otherwise, after faults, every buffer that
    // is neither held nor queued goes back into the queue. Only while stopped.
    void prepareBuffers();
    // Starts the worker after acquisition was started; a failed thread
    // creation stops acquisition again and throws client_error.
    void startWorker();
    // Ends every frame wait and the worker if one runs; never throws.
    void stopWorker();
    // Every teardown step (worker, untaken frame, grabber, producer), each
    // run whatever the others do; the first failure, if any. Runs once: a
    // later call (the destructor's) does nothing, so nothing reaches the
    // producer after its close.
    std::exception_ptr closeAll();

    bool acquiring() const { return worker.joinable(); }

    // What a frame call sends before it waits: nothing (passive), the
    // camera's TriggerSoftware or the card's StartCycle.
    enum class FrameCommand { None, TriggerSoftware, StartCycle };
    // Corvane_SetTriggerSoftware: checks the request, sends command, waits
    // (bounded by the frame timeout) for the newest frame, copies length
    // bytes of it to destination and gives its buffer back. Throws
    // client_error for a bad request, when acquisition is stopped and no
    // frame waits, when no frame comes or acquisition stops first, and when
    // the frame is incomplete or shorter than length.
    void frameCall(void* destination, long long length, FrameCommand command);

    Corvane::GenTL gentl;
    Corvane::Grabber<Corvane::CallbackOnDemand> grabber;
    Platform::Thread worker;
    // The delivered buffer kept out of the producer's queue: the newest
    // frame not yet taken by the host.
    FrameHandOff handOff;
    DeferredRequeues deferredRequeues;
    std::atomic<bool> running{false};
    int64_t width = 0;
    int64_t height = 0;
    // Bytes of each of the four buffers; the limit of a frame request.
    std::atomic<size_t> bufferSize{0};
    uint64_t frameTimeoutMilliseconds;

private:
    class SeatClaim;

    // Throws client_error for a length outside 0..bufferSize or a null
    // destination with a non-zero length.
    void checkFrameRequest(const void* destination, long long length) const;
    // The acquisition run a frame request belongs to (see FrameHandOff).
    // Throws client_error when acquisition is stopped and no frame waits.
    uint64_t beginFrameRequest();
    // Offers the refused requeues again; a refusal is left to the worker to report.
    void retryDeferredRequeues();
    // The frame a call takes: dealt to it, or one it waits for itself.
    HeldFrame awaitFrame(CallSeat& seat);
    // Asks the producer wait in progress (the worker's) to end.
    void endWorkerWait();
    // The call's own turn at the producer wait: waits for the next buffer
    // (look: only takes what is there already) and deals what it received.
    // Returns without a fault when the wait ended by the call's bound, a
    // stop or an ask meant for another wait. Throws client_error with the
    // producer's message when the wait failed.
    void waitForProducer(CallSeat& seat, const FrameHandOff::Deadline& deadline, bool look);
    // A failed wait of a frame call: the buffer cycle is marked for recovery
    // and the call fails with message.
    [[noreturn]] void callWaitFailed(const std::string& message);
    static uint32_t workerLoop(void* state);
    void runOnePass();
    // Thrown by a worker pass whose failure went to a waiting frame call.
    struct PassedFailure {};
    // Within a handler: passes the failure being handled to the head frame
    // call and throws PassedFailure, or returns when none is queued.
    void passToWaitingCalls();
    HeldFrame describe(const Corvane::AcquiredBuffer& buffer);
    // New-buffer records received at once, oldest first.
    struct RecordBatch {
        std::array<Corvane::NewBufferData, FrameBatch::room> records{};
        size_t count = 0;
        void add(const Corvane::NewBufferData& record) { records[count++] = record; }
    };
    // The next new buffer within timeout (look: none, only what is there),
    // then, when it was there already, every other one the producer holds.
    // True when the newest came from the wait. On a failure nothing is
    // held: every buffer taken went back.
    bool popAll(uint64_t timeout, bool look, RecordBatch& batch);
    // Adds every new buffer the producer holds already; the failure that
    // ended the look, if any (the batch stays as it was then).
    std::exception_ptr lookForMore(RecordBatch& batch);
    // Reads the newest records the hand-off keeps, gives the others back and
    // leaves the wait dealing the frames; the first refused requeue of a
    // frame not kept. On a failure every buffer went back and the wait is
    // still held.
    std::exception_ptr deliver(const RecordBatch& batch, bool looked);
    // Back to the producer; a refusal keeps it to be offered again and is returned.
    std::exception_ptr giveBack(const Corvane::AcquiredBuffer& buffer);
    // A requeue was refused and kept: see that it is offered again soon.
    void requeueWasKept();
    // Reads every buffer's base address once, when the buffer set of
    // buffers of size bytes is made.
    void rememberBufferAddresses(size_t size);
    void requeueIdleBuffers();
    void backOff(uint32_t milliseconds);

    // Shared by a host that copies from a taken frame; exclusive while the
    // buffer set is queued afresh or replaced, so no buffer is revoked or
    // requeued under a copy.
    Platform::SharedMutex bufferSet;
    // Raised by a failed worker pass: a buffer may have left the cycle
    // without the live state knowing which, so the next start queues every
    // buffer afresh.
    std::atomic<bool> cycleDisturbed{false};
    // Each buffer of the set, its base address and size, and whether the
    // producer answered for this buffer that it has no completeness or
    // filled size to tell. Written only while no frame travels
    // (construction, a stopped camera's new buffer set); the flags only by
    // the one thread that holds the producer wait.
    struct BufferEntry {
        BUFFER_HANDLE bh;
        const void* address;
        size_t size;
        bool tellsIncomplete = true;
        bool tellsFilledSize = true;
    };
    std::vector<BufferEntry> bufferEntries;
    // Cleared when the producer's answer shows that it does not serve the
    // query on this stream at all; written as the flags above.
    bool producerTellsIncomplete = true;
    bool producerTellsFilledSize = true;
    bool closed = false;

    // Raised by the worker as its last act, so stopWorker knows when to stop
    // cancelling; the condition variable wakes stopWorker at once.
    std::atomic<bool> workerFinished{true};
    Platform::Mutex finishMutex;
    Platform::ConditionVariable finished;
};

}  // namespace Vantix
