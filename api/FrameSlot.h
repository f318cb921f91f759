// The hand-off of frames from the acquisition worker to the host.
//
// The slot holds the newest delivered buffer that the host has not taken.
// While a buffer sits in the slot, or while the host copies from it after
// taking it, it stays out of the producer's queue, so the producer cannot
// write into a frame that is being read. The worker exchanges each new buffer
// into the slot and gives the displaced, untaken one back at once; the host
// exchanges the slot with empty, copies, and gives its buffer back itself.
// Exchanges are atomic, so neither side ever blocks the other; the mutex and
// condition variable exist only so that a waiting host wakes as soon as a
// frame arrives, or as soon as acquisition stops, with a bound on the wait.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "grabber/AcquiredBuffer.h"

namespace Vantix {

struct HeldFrame {
    Corvane::AcquiredBuffer buffer;
    const void* address;  // BUFFER_INFO_BASE of buffer
    bool incomplete;      // the producer marked the frame incomplete
    size_t filled;        // bytes the producer wrote; SIZE_MAX when it does not tell
};

class FrameSlot {
public:
    enum class Wait { Frame, TimedOut, Stopped };

    FrameSlot() = default;
    ~FrameSlot() { delete slot_.exchange(nullptr); }
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    // Worker side: makes frame the newest one and returns the frame it
    // replaced, if the host had not taken it (to be given back).
    std::unique_ptr<HeldFrame> publish(std::unique_ptr<HeldFrame> frame) {
        std::unique_ptr<HeldFrame> displaced(slot_.exchange(frame.release(), std::memory_order_acq_rel));
        {
            // Taking the mutex once orders this publication against a host
            // that has tested the slot and is about to wait.
            std::lock_guard<std::mutex> guard(mutex_);
        }
        changed_.notify_all();
        return displaced;
    }

    // Host side: takes the newest frame, leaving the slot empty.
    std::unique_ptr<HeldFrame> take() {
        return std::unique_ptr<HeldFrame>(slot_.exchange(nullptr, std::memory_order_acq_rel));
    }

    bool holdsFrame() const { return slot_.load(std::memory_order_acquire) != nullptr; }

    // An acquisition run begins: frame requests made from now on belong to it.
    void open() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++run_;
        open_ = true;
    }
    // The run ends: every wait of a request of it ends at once.
    void close() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            open_ = false;
        }
        changed_.notify_all();
    }
    // The run a new frame request belongs to; 0 when acquisition is stopped.
    uint64_t openRun() {
        std::lock_guard<std::mutex> guard(mutex_);
        return open_ ? run_ : 0;
    }

    // Waits until the slot holds a frame, the run of the request ends (run 0:
    // at once) or timeoutMilliseconds (0 = no bound) pass.
    Wait waitForFrame(uint64_t run, uint32_t timeoutMilliseconds) {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto decided = [&] { return holdsFrame() || !open_ || run_ != run; };
        if (timeoutMilliseconds == 0) {
            changed_.wait(guard, decided);
        } else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), decided)) {
            return Wait::TimedOut;
        }
        return holdsFrame() ? Wait::Frame : Wait::Stopped;
    }

private:
    std::atomic<HeldFrame*> slot_{nullptr};
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t run_ = 0;
    bool open_ = false;
};

}  // namespace Vantix
