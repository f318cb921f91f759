// Construction and destruction of GenTL.
#include "gentl/GenTL.h"

#include "gentl/TraceCatalogue.h"

namespace Corvane {

GenTL::GenTL(const std::string& path, bool shared)
    : impl_(path), shared_(shared), tl_{}, logger_(&impl_.trace) {
    trace<Traces::GenTLConstructed>(logger_, path, shared_);
}

GenTL::~GenTL() {
    if (!closed_) {
        try {
            trace<Traces::GenTLDestroyed>(logger_, shared_);
        } catch (...) {
            // Teardown goes on without the trace.
        }
    }
    // The maps forget their entries without closing anything: the handles'
    // owners close their own before this point.
}

void GenTL::close() {
    if (closed_) return;
    closed_ = true;
    try {
        trace<Traces::GenTLDestroyed>(logger_, shared_);
    } catch (...) {
        // Closing goes on without the trace.
    }
    impl_.close();
}

}  // namespace Corvane
