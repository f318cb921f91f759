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
// frame arrives, with a bound on the wait.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "grabber/AcquiredBuffer.h"

namespace Vantix {

struct HeldFrame {
    Corvane::AcquiredBuffer buffer;
    const void* address;  // BUFFER_INFO_BASE of buffer
};

class FrameSlot {
public:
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
        published_.notify_all();
        return displaced;
    }

    // Host side: takes the newest frame, leaving the slot empty.
    std::unique_ptr<HeldFrame> take() {
        return std::unique_ptr<HeldFrame>(slot_.exchange(nullptr, std::memory_order_acq_rel));
    }

    bool holdsFrame() const { return slot_.load(std::memory_order_acquire) != nullptr; }

    // Waits until the slot holds a frame; false when timeoutMilliseconds
    // (0 = no bound) passed first.
    bool waitForFrame(uint32_t timeoutMilliseconds) {
        std::unique_lock<std::mutex> guard(mutex_);
        const auto ready = [this] { return holdsFrame(); };
        if (timeoutMilliseconds == 0) {
            published_.wait(guard, ready);
            return true;
        }
        return published_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), ready);
    }

private:
    std::atomic<HeldFrame*> slot_{nullptr};
    std::mutex mutex_;
    std::condition_variable published_;
};

}  // namespace Vantix
