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
        std::lock_guard<std::mutex> guard(mutex_);
        offered.swap(buffers_);
        offering_ += offered.size();
        count_.store(0);
    }
    // Offered outside the lock, so a slow producer holds up no one else; a
    // concurrent retry finds the list empty.
    std::exception_ptr firstRefusal;
    for (const Corvane::AcquiredBuffer& buffer : offered) {
        try {
            requeue(buffer, grabber);
        } catch (...) {
            if (!firstRefusal) firstRefusal = std::current_exception();
        }
        // Accepted, or kept again before this.
        --offering_;
    }
    if (firstRefusal) std::rethrow_exception(firstRefusal);
}

void DeferredRequeues::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    buffers_.clear();
    count_.store(0);
}

void DeferredRequeues::keep(const Corvane::AcquiredBuffer& buffer) {
    std::lock_guard<std::mutex> guard(mutex_);
    buffers_.push_back(buffer);
    count_.store(buffers_.size());
}

}  // namespace Vantix
