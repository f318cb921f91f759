#include "api/DeferredRequeues.h"

#include <exception>
#include <utility>

namespace Vantix {

void DeferredRequeues::requeue(const Corvane::AcquiredBuffer& buffer, Corvane::Internal::GrabberBase& grabber) {
    try {
        buffer.requeue(grabber);
    } catch (...) {
        keep(buffer);
        throw;
    }
}

void DeferredRequeues::retry(Corvane::Internal::GrabberBase& grabber) {
    if (empty()) return;
    std::vector<Corvane::AcquiredBuffer> offered;
    {
        std::lock_guard<Platform::Mutex> guard(mutex_);
        offered.swap(buffers_);
    }
    // Offered outside the lock, so a slow producer holds up no one else; a
    // concurrent retry finds the list empty, but the count still holds the
    // buffers on offer until each is queued or kept again.
    std::exception_ptr firstRefusal;
    for (const Corvane::AcquiredBuffer& buffer : offered) {
        try {
            buffer.requeue(grabber);
            release(1);
        } catch (...) {
            {
                std::lock_guard<Platform::Mutex> guard(mutex_);
                buffers_.push_back(buffer);
            }
            if (!firstRefusal) firstRefusal = std::current_exception();
        }
    }
    if (firstRefusal) std::rethrow_exception(firstRefusal);
}

void DeferredRequeues::clear() {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    // Buffers on offer in another thread's retry stay counted until it ends.
    release(buffers_.size());
    buffers_.clear();
}

void DeferredRequeues::keep(const Corvane::AcquiredBuffer& buffer) {
    std::lock_guard<Platform::Mutex> guard(mutex_);
    buffers_.push_back(buffer);
    count_.fetch_add(1, std::memory_order_acq_rel);
}

void DeferredRequeues::release(size_t buffers) { count_.fetch_sub(buffers, std::memory_order_acq_rel); }

}  // namespace Vantix
