// The tests' view of a grabber's implementation: the handles it opened, its
// buffers and state under their own names, and the steps that the grabber
// takes only inside its operations.
#pragma once

#include <array>
#include <vector>

#include "grabber/GrabberImpl.h"
#include "tests/events/EventSequencerPeer.h"

namespace Corvane::Internal {

class GrabberImplPeer {
public:
    explicit GrabberImplPeer(GrabberImpl& impl)
        : tlh(impl.tlh),
          ifh(impl.ifh),
          devh(impl.devh),
          remotePort(impl.remotePort),
          dsh(impl.dsh),
          eventHandles(impl.eventHandles),
          buffers(impl.buffers),
          dataStreamStarted(impl.dataStreamStarted),
          remoteDeviceStarted(impl.remoteDeviceStarted),
          sequencer(impl.sequencer),
          impl_(impl) {}

    int64_t payloadSize() { return impl_.payloadSize(); }
    void flushQueue(ACQ_QUEUE_TYPE operation) { impl_.flushQueue(operation); }
    template <typename Record>
    void enableEvent() {
        impl_.enableEvent<Record>();
    }

    TL_HANDLE& tlh;
    IF_HANDLE& ifh;
    DEV_HANDLE& devh;
    PORT_HANDLE& remotePort;
    DS_HANDLE& dsh;
    std::array<EVENT_HANDLE, eventKindCount>& eventHandles;
    std::vector<BUFFER_HANDLE>& buffers;
    bool& dataStreamStarted;
    bool& remoteDeviceStarted;
    EventSequencerPeer sequencer;

private:
    GrabberImpl& impl_;
};

}  // namespace Corvane::Internal
