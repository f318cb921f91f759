// The producer's lifetime: the one instance, GCInitLib (which reads
// ARVCTI_DEVICE and ARVCTI_TRACE_FILE) and GCCloseLib.
#include <cstdlib>

#include "arvcti/Answers.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"

namespace ArvCti {

Producer& producer() {
    static Producer instance;
    return instance;
}

Producer::~Producer() {
    // Unloaded without GCCloseLib: Aravis's threads must not outlive this code.
    if (initCount_ > 0) {
        initCount_ = 1;
        closeLib();
    }
}

GC_ERROR Producer::initLib() {
    Lock lock(mutex_);
    if (initCount_++ > 0) return GC_ERR_SUCCESS;  // the last GCCloseLib closes
    const char* only = std::getenv("ARVCTI_DEVICE");
    onlyDevice_.reset();
    if (only != nullptr && *only != '\0') onlyDevice_ = only;
    const char* traceFile = std::getenv("ARVCTI_TRACE_FILE");
    traces().setFile(traceFile != nullptr ? traceFile : "");
    interfaceIds_.clear();
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::closeLib() {
    std::vector<const void*> open;
    {
        Lock lock(mutex_);
        if (initCount_ == 0) return fail(GC_ERR_NOT_INITIALIZED, "GCCloseLib without GCInitLib");
        if (--initCount_ > 0) return GC_ERR_SUCCESS;
        for (const auto& entry : transportLayers_) open.push_back(entry.first);
    }
    for (const void* handle : open) tlClose(const_cast<void*>(handle));
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
