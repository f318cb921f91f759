// The implementation behind Grabber: the opened acquisition path (transport
// layer, interface, device, camera port, data stream), its buffers, the
// acquisition state and the event sequencer.
//
// Lock order: `lock` before the sequencer's lock; the GenTL registry lock is
// never taken while `lock` is held (opens and closes run outside it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/EventKindTraits.h"
#include "events/EventRecords.h"
#include "events/EventSequencer.h"
#include "events/GrabberCallbacks.h"
#include "gentl/GenTL.h"
#include "grabber/ModuleKind.h"
#include "platform/Platform.h"

namespace Corvane {

// The buffers made by one allocateBuffers call: indexes first to end - 1.
struct BufferRange {
    size_t first;
    size_t end;
};

}  // namespace Corvane

namespace Corvane::Internal {

class GrabberImpl {
public:
    GrabberImpl(GenTL& genTL, GrabberCallbacks* userCallbacks, int32_t interfaceIndex, int32_t deviceIndex,
                int32_t dataStreamIndex, DEVICE_ACCESS_FLAGS deviceOpenFlags, bool remoteRequired);
    virtual ~GrabberImpl();
    GrabberImpl(const GrabberImpl&) = delete;
    GrabberImpl& operator=(const GrabberImpl&) = delete;

    GenTL& genTL() const { return *gentl; }

    // Gives every handle back, newest first; every step runs whatever the
    // others do. Returns the first step's failure, if any. A later call
    // retries only what is still open, and does nothing when nothing is.
    std::exception_ptr closeAll();
    // Forgets whatever closeAll could not close, so that nothing calls the
    // producer after it was closed: those handles went with it.
    void forgetHandles();

    // Replaces the whole set of buffers: discard, revoke, announce, queue.
    BufferRange allocateBuffers(size_t count, size_t bufferSize);
    // The announced buffers and their stream, for requeueing them after faults.
    std::vector<BUFFER_HANDLE> bufferHandles();
    DS_HANDLE dataStream();
    void flushQueue(ACQ_QUEUE_TYPE operation);
    bool popInProgress() { return sequencer.popInProgress(); }
    int64_t payloadSize();

    void start(uint64_t frameCount, bool controlRemoteDevice);
    void stop();

    template <ModuleKind Kind>
    void setFeatureString(const std::string& name, const std::string& value) {
        gentl->genapiSetString(moduleHandle<Kind>(), name, value);
    }
    template <ModuleKind Kind>
    std::string getFeatureString(const std::string& name) {
        return gentl->genapiGetString(moduleHandle<Kind>(), name);
    }
    template <ModuleKind Kind>
    int64_t getFeatureInteger(const std::string& name) {
        return gentl->genapiGetInteger(moduleHandle<Kind>(), name);
    }
    template <ModuleKind Kind>
    void executeFeature(const std::string& name) {
        gentl->genapiExecuteCommand(moduleHandle<Kind>(), name);
    }
    int64_t imageWidth();
    int64_t imageHeight();

    NewBufferData pop(uint64_t timeoutMilliseconds, bool* waited = nullptr) {
        return sequencer.pop<NewBufferData>(timeoutMilliseconds, waited);
    }
    std::optional<NewBufferData> popReady() { return sequencer.popReady<NewBufferData>(); }
    void cancelPop() { sequencer.cancel(newBufferFilter); }
    void endPopSoon() { sequencer.kill(newBufferFilter); }

private:
    // The tests' view of the opened path and the state (tests/grabber).
    friend class GrabberImplPeer;

    using Guard = std::lock_guard<Platform::RecursiveLock>;

    void open(int32_t interfaceIndex, int32_t deviceIndex, int32_t dataStreamIndex,
              DEVICE_ACCESS_FLAGS deviceOpenFlags, bool remoteRequired);
    // Registers the kind of Record on its source module, once.
    template <typename Record>
    void enableEvent();
    template <ModuleKind Kind>
    void* moduleHandle() const;

    Platform::RecursiveLock lock;
    GenTL* gentl;
    GrabberCallbacks* callbacks;
    EventSequencer sequencer;
    TL_HANDLE tlh = nullptr;
    IF_HANDLE ifh = nullptr;
    DEV_HANDLE devh = nullptr;
    PORT_HANDLE remotePort = nullptr;
    DS_HANDLE dsh = nullptr;
    std::array<EVENT_HANDLE, eventKindCount> eventHandles{};
    std::vector<BUFFER_HANDLE> buffers;
    bool dataStreamStarted = false;
    bool remoteDeviceStarted = false;
};

template <ModuleKind Kind>
void* GrabberImpl::moduleHandle() const {
    if constexpr (Kind == ModuleKind::Device) return devh;
    else if constexpr (Kind == ModuleKind::DataStream) return dsh;
    else return remotePort;
}

template <typename Record>
void GrabberImpl::enableEvent() {
    constexpr size_t k = EventKind<Record>::index;
    Guard guard(lock);
    sequencer.configure(true);
    try {
        if (eventHandles[k] == nullptr) {
            void* source = EventKind<Record>::source == EventSource::DataStream ? dsh : devh;
            eventHandles[k] = gentl->gcRegisterEvent(source, EventKind<Record>::eventType);
            sequencer.registerEvent<Record>(source, eventHandles[k]);
        }
    } catch (...) {
        sequencer.configure(false);
        throw;
    }
    sequencer.configure(false);
}

}  // namespace Corvane::Internal
