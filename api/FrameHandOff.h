// The hand-off of frames from the producer to the host.
//
// One thread at a time waits for the producer's next buffer (the event
// sequencer refuses a second): a frame call that wants a frame waits itself,
// so that a frame travels from the producer's thread to the host's in one
// hop, and the acquisition worker waits while no call has come for a while.
// While calls keep coming the worker stays asleep and nothing wakes it: it
// takes the producer wait back only once calls have stopped coming for
// handBackGrace, so a free-running camera keeps cycling its buffers between
// calls. A call that arrives while the worker waits asks the worker's wait to
// end and takes it over. Whoever takes the wait over first takes what the
// producer delivered meanwhile and keeps only the newest (LiveState). A
// failure of a call's own wait is that call's to report; the worker reports
// only its own.
//
// The slot holds the newest buffer the worker received that no call has
// taken. While a buffer sits in the slot, or while a call copies from it, it
// stays out of the producer's queue, so the producer cannot write into a
// frame that is being read. Frames are held by value: a hand-off allocates
// nothing, and a thread is notified only when it sleeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Sync.h"
#include "grabber/AcquiredBuffer.h"

namespace Vantix {

struct HeldFrame {
    Corvane::AcquiredBuffer buffer;
    const void* address;  // the buffer's base address
    size_t size;          // the buffer's own size: no copy goes beyond it
    bool incomplete;      // the producer marked the frame incomplete
    size_t filled;        // bytes the producer wrote; SIZE_MAX when it does not tell
};

class FrameHandOff {
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = std::optional<Clock::time_point>;
    // How long after the last frame call the worker takes the producer wait
    // back: short, since frames pile up in the producer meanwhile; long
    // against the gap between two calls of a host that grabs continuously.
    static constexpr auto handBackGrace = std::chrono::milliseconds(2);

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
    // now the one waiting) or end.
    enum class WorkerTurn { Wait, Stop };
    // Blocks while a frame call is in progress, and until handBackGrace has
    // passed since the last one returned (asleep meanwhile: timed while short
    // calls keep coming, untimed while calls take longer than the grace).
    WorkerTurn workerTurn();
    // The worker leaves the producer wait, publishing the frame it received,
    // if any; the untaken frame it replaced.
    std::optional<HeldFrame> workerLeavesWait(const std::optional<HeldFrame>& frame);
    // Whether a frame call wants the producer wait: a cancelled worker wait
    // was then a hand-over, not a fault.
    bool callWantsWait();
    // The worker's wait failed while frame calls wanted the wait (the frame a
    // call commanded may be the one that failed): each of them fails with
    // message, and true is returned. False when no call wants the wait; the
    // failure is then the worker's to report.
    bool failWaitingCalls(const std::string& message);

    // Frame call side. A call counts itself in when it arrives and out when
    // it leaves or gives the producer wait up; while any call is counted in,
    // the worker does not wait for the producer.
    // A call counts for the run it belongs to only; callArrives returns the
    // number of failures passed to calls so far.
    uint64_t callArrives(uint64_t run);
    void callDropsWait(uint64_t run);
    // The call returns (its copy done): the grace after it begins.
    void callEnds(uint64_t run);
    // What the call does next: take the frame (in frame), wait for the
    // producer itself, have the worker's wait ended, fail with the worker's
    // failure passed since the call arrived (failuresBefore; its message in
    // failure), or end. The worker's
    // wait is asked to end only from askWorkerAt on, so that an ask that was
    // lost or failed is repeated after a pause, never in a spin. Each
    // EndWorkerWait is followed by one workerAsked.
    enum class CallTurn { Frame, Wait, EndWorkerWait, Failed, Stopped, TimedOut };
    CallTurn callTurn(uint64_t run, const Deadline& deadline, bool wantsWait, Clock::time_point askWorkerAt,
                      uint64_t failuresBefore, std::optional<HeldFrame>& frame, std::string& failure);
    // The ask of an EndWorkerWait has been sent (or has failed).
    void workerAsked();
    // The call leaves the producer wait. True when an ask meant for the
    // worker may have reached the call's own wait instead, so that an abort
    // of that wait was no fault.
    bool callLeavesWait();
    // Whether a frame call is in the producer wait: a stop ends it too.
    bool callInWait();

private:
    enum class Waiter { None, Worker, Call };
    enum class WorkerSleep { Awake, Timed, Untimed };

    // With mutex_ held: whether a sleeping thread must be woken.
    bool callsSleep() const { return callsSleeping_ > 0; }
    bool workerSleepsForCalls() const;

    Platform::Mutex mutex_;
    // Calls sleep on one, the worker on the other, so that what concerns
    // only calls never wakes the worker.
    Platform::ConditionVariable callsChanged_;
    Platform::ConditionVariable workerChanged_;
    int callsSleeping_ = 0;
    WorkerSleep workerSleep_ = WorkerSleep::Awake;
    // Calls between their arrival and their return, copy included.
    int callsInside_ = 0;
    // When the last frame call arrived and returned, and how long it took:
    // the worker waits again handBackGrace after the return.
    Clock::time_point lastCallArrived_ = Clock::time_point::min();
    Clock::time_point lastCallLeft_ = Clock::time_point::min();
    Clock::duration lastCallTook_ = Clock::duration::zero();
    std::optional<HeldFrame> slot_;
    uint64_t run_ = 0;
    bool open_ = false;
    Waiter waiter_ = Waiter::None;
    int callsWanting_ = 0;
    // Asks of the worker's wait begun and ended, and the ended count when the
    // call now waiting took the wait over: an ask begun since then may have
    // reached the call.
    uint64_t asksBegun_ = 0;
    uint64_t asksEnded_ = 0;
    uint64_t asksEndedAtCallWait_ = 0;
    // Worker failures passed to waiting calls, and the last one's message.
    uint64_t failuresPassed_ = 0;
    std::string failurePassed_;
};

}  // namespace Vantix
