/*
 * Connects the public grabber to its implementation object: construction, buffers, start and stop
 * and the pop calls are handed on to impl_, which holds the handles, the lock and the acquisition
 * state. The grabber passes itself to impl_ as the receiver of event callbacks. The callback
 * bodies at the end only emit a trace through the GenTL's logger.
 */
#include "grabber/Grabber.h"

#include "events/EventKindTraits.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane {

Grabber<CallbackOnDemand>::Grabber(GenTL& gentl, int32_t interfaceIndex, int32_t deviceIndex,
                                   int32_t dataStreamIndex, DEVICE_ACCESS_FLAGS deviceOpenFlags,
                                   bool remoteRequired)
    : impl_(gentl, this, interfaceIndex, deviceIndex, dataStreamIndex, deviceOpenFlags, remoteRequired) {}

Grabber<CallbackOnDemand>::~Grabber() = default;

GenTL& Grabber<CallbackOnDemand>::genTL() { return impl_.genTL(); }
// A teardown failure comes back from impl_ as an exception pointer and is dropped here, so this
// call does not report it.
void Grabber<CallbackOnDemand>::closeAll() { static_cast<void>(impl_.closeAll()); }

BufferRange Grabber<CallbackOnDemand>::allocateBuffers(size_t count, size_t bufferSize) {
    return impl_.allocateBuffers(count, bufferSize);
}
int64_t Grabber<CallbackOnDemand>::imageWidth() { return impl_.imageWidth(); }
int64_t Grabber<CallbackOnDemand>::imageHeight() { return impl_.imageHeight(); }

void Grabber<CallbackOnDemand>::start(uint64_t frameCount, bool controlRemoteDevice) {
    impl_.start(frameCount, controlRemoteDevice);
}
void Grabber<CallbackOnDemand>::stop() { impl_.stop(); }

NewBufferData Grabber<CallbackOnDemand>::pop(uint64_t timeoutMilliseconds, bool* waited) {
    return impl_.pop(timeoutMilliseconds, waited);
}
std::optional<NewBufferData> Grabber<CallbackOnDemand>::popReady() { return impl_.popReady(); }
void Grabber<CallbackOnDemand>::cancelPop() { impl_.cancelPop(); }
void Grabber<CallbackOnDemand>::endPopSoon() { impl_.endPopSoon(); }

Internal::GrabberImpl& Grabber<CallbackOnDemand>::impl() { return impl_; }

// The kind's name is pasted into both the method and its record type: NewBuffer gives
// onNewBufferEvent taking a NewBufferData.
#define VANTIX_DEFAULT_CALLBACK(Kind, ...)                                                \
    void Grabber<CallbackOnDemand>::on##Kind##Event(const Kind##Data&) {                  \
        trace<EventKind<Kind##Data>::DefaultCallback>(genTL().logger());                  \
    }
VANTIX_EVENT_KINDS(VANTIX_DEFAULT_CALLBACK)
#undef VANTIX_DEFAULT_CALLBACK

int32_t Grabber<CallbackOnDemand>::onScriptUiCallback(int32_t, const char*, void*) {
    trace<Traces::DefaultOnScriptUiCallback>(genTL().logger());
    return 2;
}

}  // namespace Corvane
