// Corvane::Grabber: one acquisition path on the card (interface, device, its
// camera, one data stream) with its buffers, acquisition start and stop,
// feature access by module and on-demand waiting for new buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "events/EventRecords.h"
#include "events/GrabberCallbacks.h"
#include "gentl/GenTL.h"
#include "grabber/AcquiredBuffer.h"
#include "grabber/GrabberBase.h"
#include "grabber/GrabberImpl.h"
#include "grabber/ModuleKind.h"

namespace Corvane {

// The callback model in which events are processed when the consumer asks.
struct CallbackOnDemand {};

template <typename Model>
class Grabber;

template <>
class Grabber<CallbackOnDemand> : public Internal::GrabberBase, public Internal::GrabberCallbacks {
public:
    // Opens the path selected by the indexes (a negative index opens nothing
    // from that level down); on failure releases everything and rethrows.
    Grabber(GenTL& gentl, int32_t interfaceIndex, int32_t deviceIndex, int32_t dataStreamIndex,
            DEVICE_ACCESS_FLAGS deviceOpenFlags, bool remoteRequired);
    ~Grabber() override;
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    GenTL& genTL() override;
    virtual void closeAll();

    // count buffers of bufferSize bytes (0: the stream's payload size),
    // replacing any previous set; all announced, then all queued.
    BufferRange allocateBuffers(size_t count, size_t bufferSize);
    int64_t imageWidth();
    int64_t imageHeight();

    template <ModuleKind Kind>
    void setFeatureString(const std::string& name, const std::string& value) {
        impl_.setFeatureString<Kind>(name, value);
    }
    template <ModuleKind Kind>
    std::string getFeatureString(const std::string& name) {
        return impl_.getFeatureString<Kind>(name);
    }
    template <ModuleKind Kind>
    int64_t getFeatureInteger(const std::string& name) {
        return impl_.getFeatureInteger<Kind>(name);
    }
    template <ModuleKind Kind>
    void executeFeature(const std::string& name) {
        impl_.executeFeature<Kind>(name);
    }

    // Starts the camera (when controlRemoteDevice and not yet started by this
    // grabber) and then the data stream for frameCount buffers.
    void start(uint64_t frameCount, bool controlRemoteDevice);
    // Stops the data stream, then the camera if this grabber started it.
    void stop();

    // The next new buffer, waiting up to timeoutMilliseconds (GENTL_INFINITE:
    // no limit). Throws gentl_error GC_ERR_ABORT when cancelled. *waited,
    // when asked for: whether it had to wait (no new buffer was there yet).
    NewBufferData pop(uint64_t timeoutMilliseconds, bool* waited = nullptr);
    // A new buffer the producer already holds, without waiting; none when
    // there is none.
    std::optional<NewBufferData> popReady();
    // Ends a pop waiting on another thread; returns once it has left.
    void cancelPop();
    // Asks a pop waiting on another thread to end and returns at once; a pop
    // that is not waiting yet is not reached.
    void endPopSoon();

    Internal::GrabberImpl& impl();

    // Default bodies: nothing in the on-demand model calls back, so each only
    // leaves a warning trace.
    VANTIX_GRABBER_CALLBACK_OVERRIDES

private:
    Internal::GrabberImpl impl_;
};

}  // namespace Corvane
