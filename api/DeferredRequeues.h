// Delivered buffers whose return to the producer's queue was refused. They
// are kept here and offered again (by the worker's next pass, the host's next
// frame call and the next acquisition start), so a transient refusal never
// takes a buffer out of the cycle for good.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Sync.h"
#include "grabber/AcquiredBuffer.h"
#include "grabber/GrabberBase.h"

namespace Vantix {

// While a refused requeue waits to be offered again, a wait for a frame (the
// worker's or a frame call's) is bounded by this, so the offer is repeated
// even if no frame comes.
inline constexpr uint64_t deferredRetryMilliseconds = 10;

class DeferredRequeues {
public:
    // Gives buffer back to the producer; a refusal keeps the buffer here and
    // is rethrown, for the caller to report or drop.
    void requeue(const Corvane::AcquiredBuffer& buffer, Corvane::Internal::GrabberBase& grabber);
    // Offers every kept buffer again; the refused ones stay. Rethrows the
    // first refusal after all were offered.
    void retry(Corvane::Internal::GrabberBase& grabber);
    // None kept and none being offered: a wait that sees a buffer still in
    // another thread's offer must stay bounded, or a refused offer would
    // leave it waiting on a stream that has run dry.
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }
    // Forgets every kept buffer: the buffer set was queued afresh or replaced.
    void clear();

private:
    void keep(const Corvane::AcquiredBuffer& buffer);
    void release(size_t buffers);

    Platform::Mutex mutex_;
    std::vector<Corvane::AcquiredBuffer> buffers_;
    // The number kept or being offered, readable without the lock: most
    // passes find none.
    std::atomic<size_t> count_{0};
};

}  // namespace Vantix
