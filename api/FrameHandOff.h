// The hand-off of frames from the producer to the host.
//
// One thread at a time waits for the producer's next buffer (the event
// sequencer refuses a second). Frame calls queue in arrival order; the call
// at the head of the queue waits for the producer itself, so that a frame
// travels from the producer's thread to the host's in one hop, and the
// acquisition worker waits only while no call is queued and the grace after
// the last one has passed. Whoever received frames deals them out:
//
//   keep   = the newest max(1, commanding calls queued) of the untaken frame
//            and the frames received, the older ones going back to the
//            producer (commanded frames are never given back while their
//            calls wait; a passive call always gets the newest);
//   deal   = the kept frames, oldest first, to the queued calls from the head;
//            what is left becomes the untaken frame (the slot).
//
// States and transitions (the mutex guards them all):
//
//   who waits   | event                          | next, and what it keeps
//   ------------+--------------------------------+------------------------------------
//   nobody      | a call reaches the queue head  | the call. Slot full: it only looks
//               |                                | (no-wait fetches), so a slot frame
//               |                                | is taken only when nothing is newer
//               |                                | (also after the worker's back-off)
//   nobody      | queue empty, grace passed      | the worker (its one-shot timer)
//   the call    | frames received                | nobody; keep + deal: the head has
//               |                                | its frame, the next head waits next
//               |                                | (arrival order, no call starves)
//   the call    | its wait fails                 | nobody; the call reports it
//   the worker  | a call reaches the queue head  | slot full and no frame in the
//               |                                | worker's hands: the call takes it
//               |                                | (the worker fetches everything at
//               |                                | once, so it is the newest); frames
//               |                                | in hand: the call waits for the
//               |                                | deal; else it asks the worker's
//               |                                | wait to end
//   the worker  | frames received                | nobody; it fetches every frame already
//               |                                | there (a burst), keep + deal
//   the worker  | its wait fails                 | nobody; the failure goes to the head
//               |                                | call if one is queued, which reports
//               |                                | it, else the worker reports it: once
//   anyone      | a requeue is refused           | the worker offers kept requeues every
//               |                                | 10 ms (its timer) while any is kept;
//               |                                | its own unbounded wait is ended
//   anyone      | stop                           | nobody; every call returns
//
// The grace: once the queue empties, the worker takes the wait back when the
// producer's free buffers would run out (from the measured frame period),
// one period before (handBackGrace until the period is known); when frames
// come only on command (no more frames than commands), nothing fills the
// buffers while the host is away, and the grace is the longest. Each call arriving
// cancels it, each call leaving moves it: the worker sleeps on a one-shot
// timer, so while calls keep coming nothing wakes it.
//
// While a frame sits in the slot or a call copies from it, its buffer stays
// out of the producer's queue, so the producer cannot write into a frame
// that is being read.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "grabber/AcquiredBuffer.h"
#include "platform/OneShotTimer.h"
#include "platform/Sync.h"

namespace Vantix {

struct HeldFrame {
    Corvane::AcquiredBuffer buffer;
    const void* address;  // the buffer's base address
    size_t size;          // the buffer's own size: no copy goes beyond it
    bool incomplete;      // the producer marked the frame incomplete
    size_t filled;        // bytes the producer wrote; SIZE_MAX when it does not tell
};

// Frames received at once, oldest first; fixed room, so a hand-off allocates
// nothing. More buffers than this are never out at once.
struct FrameBatch {
    static constexpr size_t room = 8;
    std::array<std::optional<HeldFrame>, room> frames;
    size_t count = 0;
    void add(const HeldFrame& frame) { frames[count++] = frame; }
};

// A frame call's place in the queue; lives on the call's stack.
struct CallSeat {
    uint64_t run = 0;        // 0: not queued (acquisition stopped)
    bool commanded = false;  // the call commanded a frame of its own
    CallSeat* next = nullptr;
    bool queued = false;
    bool holdsBuffer = false;            // counted among the buffers calls hold
    std::optional<HeldFrame> frame;      // dealt to this call
    std::optional<std::string> failure;  // the worker's failed wait, passed to this call
};

class FrameHandOff {
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = std::optional<Clock::time_point>;
    // The longest the worker leaves the producer wait alone after the last
    // call: long against the gap between two calls of a host that grabs
    // continuously; shorter when the buffers would run out sooner.
    static constexpr auto handBackGrace = std::chrono::milliseconds(2);
    // How often kept requeues are offered again while any is kept.
    static constexpr auto offerPeriod = std::chrono::milliseconds(10);

    FrameHandOff() = default;
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // An acquisition run begins with buffers producer buffers: frame
    // requests made from now on belong to it.
    void open(size_t buffers);
    // The run ends: every frame call of it ends at once, and so does a
    // sleeping worker.
    void close();
    // The run a new frame request belongs to; 0 when acquisition is stopped.
    uint64_t openRun();

    // Outside a run (teardown, a new buffer set): takes the untaken frame,
    // and puts one back.
    std::optional<HeldFrame> take();
    void restore(const HeldFrame& frame);
    bool holdsFrame();

    // How many of the newest received frames to keep (the others go back
    // unread): one, or one per commanding call queued.
    size_t framesToKeep();
    // The waiter (worker or call) leaves the producer wait with frames
    // (oldest first; none after a failure or an abort). Keeps and deals
    // them with the untaken frame; what is not kept is added to giveBack.
    // Without frames the untaken frame stays where it is unless looked (a
    // Look that found nothing newer: it is dealt). received: how many the
    // wait brought in all, those given back unread included (they time the
    // camera).
    void leaveWait(const FrameBatch& frames, size_t received, FrameBatch& giveBack, bool looked = false);

    // Worker side. What the worker does next: wait for the producer (it is
    // now the one waiting; bounded by offerPeriod when requeuesKept),
    // offer the kept requeues, or end.
    // requeuesKept tells whether any requeue is kept now.
    enum class WorkerTurn { Wait, WaitBounded, Offer, Stop };
    WorkerTurn workerTurn(const std::function<bool()>& requeuesKept);
    // The worker's wait has brought frames, which it is about to deal.
    void workerReceiving();
    // The worker's wait failed: true when the head call took the failure to
    // report; false when no call is queued and the worker reports it.
    bool passFailure(const std::string& message);
    // Whether an abort of the wait that is ending may have been an ask
    // (another thread wanted the wait, or a requeue was refused meanwhile)
    // rather than a fault; for the worker, also any call queued.
    bool abortWasAsked(bool worker);
    // A requeue was refused and is kept: the worker offers it within
    // offerPeriod. True when the worker waits without bound: its wait must
    // be ended (endWorkerWait) so that it bounds it.
    bool requeueKept();

    // Frame call side.
    // Queues the call (when the run is open); it stays queued until it
    // takes a frame or leaves.
    void callArrives(CallSeat& seat);
    // The call leaves the queue without a frame (bound, stop, a failure).
    void callLeaves(CallSeat& seat);
    // What the call does next: take the frame (now in seat.frame), wait for
    // the producer (Wait) or only look at what it holds (Look: the slot has a
    // frame, taken unless something newer is there), have the worker's wait
    // ended, fail with the failure passed to it, or end. The worker's wait is
    // asked to end only from askWorkerAt on, so that an ask that was lost or
    // failed is repeated after a pause, never in a spin. Each EndWorkerWait
    // is followed by one workerAsked.
    enum class CallTurn { Frame, Wait, Look, EndWorkerWait, Failed, Stopped, TimedOut };
    CallTurn callTurn(CallSeat& seat, const Deadline& deadline, Clock::time_point askWorkerAt);
    // An ask of the worker's wait has been sent (or has failed).
    void workerAsked();
    // The call has copied its frame and given its buffer back.
    void callEnds(CallSeat& seat);
    // Whether a frame call is in the producer wait: a stop ends it too.
    bool callInWait();

private:
    enum class Waiter { None, Worker, Call };

    // With mutex_ held.
    void enqueue(CallSeat& seat);
    void dequeue(CallSeat& seat);
    size_t commandingSeats() const;
    void wakeCalls(std::unique_lock<Platform::Mutex>& guard);
    // When the worker must look again, and the timer set for it.
    Clock::time_point workerWakeAt() const;
    void rearmWorker();
    // The queue has emptied: the grace begins.
    void beginGrace(Clock::time_point now);

    Platform::Mutex mutex_;
    Platform::ConditionVariable callsChanged_;
    Platform::OneShotTimer workerTimer_;
    Clock::time_point workerTimerAt_ = Clock::time_point::max();
    int callsSleeping_ = 0;

    uint64_t run_ = 0;
    bool open_ = false;
    Waiter waiter_ = Waiter::None;
    bool workerWaitBounded_ = false;
    bool workerReceiving_ = false;
    CallSeat* head_ = nullptr;
    CallSeat* tail_ = nullptr;
    std::optional<HeldFrame> slot_;

    // The grace: when the worker may wait again, and what sizes it.
    Clock::time_point handBackAt_ = Clock::time_point::min();
    size_t buffers_ = 0;
    size_t framesTaken_ = 0;  // frames calls hold between taking and giving back
    Clock::time_point lastArrival_ = Clock::time_point::min();
    Clock::duration period_ = Clock::duration::max();  // shortest seen this run
    Clock::time_point windowStart_ = Clock::time_point::min();
    size_t windowFrames_ = 0;
    // Commands sent in the window, and whether the last window had no more
    // frames than commands (a camera that delivers only on command).
    size_t windowCommands_ = 0;
    bool pacedByCommands_ = false;

    // Kept requeues: offered by the worker at nextOfferAt_ while any is kept.
    bool requeuesKept_ = false;
    Clock::time_point nextOfferAt_ = Clock::time_point::max();

    // Asks of a wait begun and ended, and the begun count when the current
    // wait began: an ask begun since then may have reached it.
    uint64_t asksBegun_ = 0;
    uint64_t asksEnded_ = 0;
    uint64_t asksEndedAtWait_ = 0;
};

}  // namespace Vantix
