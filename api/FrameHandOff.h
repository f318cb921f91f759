// The hand-off of frames from the producer to the host.
//
// One thread at a time waits for the producer's next buffer (the event
// sequencer refuses a second): the acquisition worker while no frame call
// wants a frame, and otherwise the frame call itself, so that a frame
// travels from the producer's thread to the host's in one hop. A frame call
// that arrives while the worker waits asks the worker's wait to end and takes
// it over; when the call returns, the worker waits again, so a free-running
// camera keeps cycling its buffers whether or not a call waits.
//
// The slot holds the newest buffer the worker received that no call has
// taken. While a buffer sits in the slot, or while a call copies from it, it
// stays out of the producer's queue, so the producer cannot write into a
// frame that is being read. Frames are held by value: a hand-off allocates
// nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "grabber/AcquiredBuffer.h"

namespace Vantix {

struct HeldFrame {
    Corvane::AcquiredBuffer buffer;
    const void* address;  // the buffer's base address
    bool incomplete;      // the producer marked the frame incomplete
    size_t filled;        // bytes the producer wrote; SIZE_MAX when it does not tell
};

class FrameHandOff {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // A frame call's failed producer wait, for the worker to report. Kept as
    // text, so that no exception object is shared between threads.
    struct WaitFailure {
        bool aborted;
        std::string message;
    };

    FrameHandOff() = default;
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // An acquisition run begins: frame requests made from now on belong to it.
    void open();
    // The run ends: every frame call of it ends at once, and so does a
    // worker waiting for its turn.
    void close();
    // The run a new frame request belongs to; 0 when acquisition is stopped.
    uint64_t openRun();

    // Makes frame the newest one and returns the untaken frame it replaced.
    std::optional<HeldFrame> publish(const HeldFrame& frame);
    // Takes the newest frame, leaving the slot empty.
    std::optional<HeldFrame> take();
    bool holdsFrame();

    // Worker side. What the worker does next: wait for the producer (it is
    // now the one waiting), report a frame call's failure, or end.
    enum class WorkerTurn { Wait, Report, Stop };
    // Blocks while a frame call wants or holds the producer wait. For Report,
    // failure is the frame call's failure the worker reports and backs off for.
    WorkerTurn workerTurn(std::optional<WaitFailure>& failure);
    // The worker leaves the producer wait, publishing the frame it received,
    // if any; the untaken frame it replaced.
    std::optional<HeldFrame> workerLeavesWait(const std::optional<HeldFrame>& frame);
    // Whether a frame call wants the producer wait: a cancelled worker wait
    // was then a hand-over, not a fault.
    bool callWantsWait();

    // Frame call side. A call counts itself in when it arrives and out when
    // it leaves or gives the producer wait up; while any call is counted in,
    // the worker does not wait for the producer.
    void callArrives();
    void callDropsWait();
    // What the call does next: take the frame (in frame), wait for the
    // producer itself, have the worker's wait ended, or end. workerAsked:
    // the call has just had the worker's wait ended.
    enum class CallTurn { Frame, Wait, EndWorkerWait, Stopped, TimedOut };
    CallTurn callTurn(uint64_t run, const Deadline& deadline, bool wantsWait, bool workerAsked,
                      std::optional<HeldFrame>& frame);
    // The call leaves the producer wait. A failure (other than a time-out)
    // goes to the worker to report with its back-off, and the call then
    // waits for the worker's frames.
    void callLeavesWait(std::optional<WaitFailure> failure);
    // Whether a frame call is in the producer wait: a stop ends it too.
    bool callInWait();

private:
    enum class Waiter { None, Worker, Call };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<HeldFrame> slot_;
    uint64_t run_ = 0;
    bool open_ = false;
    Waiter waiter_ = Waiter::None;
    int callsWanting_ = 0;
    std::optional<WaitFailure> callFailure_;
};

}  // namespace Vantix
