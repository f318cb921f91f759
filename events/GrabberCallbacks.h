// The interface through which event records are delivered, one operation per
// kind in kind order. The grabber implements it with default bodies; the
// sequencer implements it to store what it receives.
#pragma once

#include <cstdint>

#include "events/EventRecords.h"

namespace Corvane::Internal {

class GrabberCallbacks {
public:
    virtual ~GrabberCallbacks() = default;
    virtual void onNewBufferEvent(const NewBufferData& data) = 0;
    virtual void onIoControlEvent(const IoControlData& data) = 0;
    virtual void onCycleControlEvent(const CycleControlData& data) = 0;
    virtual void onDataStreamEvent(const DataStreamData& data) = 0;
    virtual void onCxpInterfaceEvent(const CxpInterfaceData& data) = 0;
    virtual void onDeviceErrorEvent(const DeviceErrorData& data) = 0;
    virtual void onCxpDeviceEvent(const CxpDeviceData& data) = 0;
    virtual void onRemoteDeviceEvent(const RemoteDeviceData& data) = 0;
    // A request of a card script's user interface; nothing in the system
    // raises it.
    virtual int32_t onScriptUiCallback(int32_t request, const char* text, void* context) = 0;
};

}  // namespace Corvane::Internal
