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
    // Also false while a retry is offering them: a wait that sees it empty
    // may go without a bound.
    bool empty() const { return count_.load() == 0 && offering_.load() == 0; }
    // Forgets every kept buffer: the buffer set was queued afresh or replaced.
    void clear();

private:
    void keep(const Corvane::AcquiredBuffer& buffer);

    std::mutex mutex_;
    std::vector<Corvane::AcquiredBuffer> buffers_;
    // The number kept, readable without the lock: most passes find none.
    std::atomic<size_t> count_{0};
    // Taken out by a retry and not yet accepted or kept again.
    std::atomic<size_t> offering_{0};
};

}  // namespace Vantix
