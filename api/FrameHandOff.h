// The hand-off of frames from the acquisition worker to the host.
//
// The slot holds the newest delivered buffer that the host has not taken.
// While a buffer sits in the slot, or while the host copies from it after
// taking it, it stays out of the producer's queue, so the producer cannot
// write into a frame that is being read. The worker puts each new buffer into
// the slot and gives the displaced, untaken one back at once; the host takes
// the slot's frame, copies, and gives its buffer back itself. Frames are held
// by value, so a hand-off allocates nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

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
    enum class Wait { Frame, TimedOut, Stopped };

    FrameHandOff() = default;
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // Worker side: makes frame the newest one and returns the frame it
    // replaced, if the host had not taken it (to be given back).
    std::optional<HeldFrame> publish(const HeldFrame& frame);
    // Host side: takes the newest frame, leaving the slot empty.
    std::optional<HeldFrame> take();
    bool holdsFrame();

    // An acquisition run begins: frame requests made from now on belong to it.
    void open();
    // The run ends: every wait of a request of it ends at once.
    void close();
    // The run a new frame request belongs to; 0 when acquisition is stopped.
    uint64_t openRun();

    // Waits until the slot holds a frame, the run of the request ends (run 0:
    // at once) or timeoutMilliseconds (0 = no bound) pass.
    Wait waitForFrame(uint64_t run, uint32_t timeoutMilliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<HeldFrame> slot_;
    uint64_t run_ = 0;
    bool open_ = false;
};

}  // namespace Vantix
