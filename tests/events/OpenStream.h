// The acquisition path opened directly through GenTL, without a grabber, for
// tests of the event layer underneath it; closed again newest first.
#pragma once

#include <vector>

#include "events/EventRecords.h"
#include "events/GrabberCallbacks.h"
#include "gentl/GenTL.h"

namespace TestSupport {

// Opens a GenTL stream step by step for tests that need real buffers and frames, and records what
// the event layer delivers. The constructor leaves the stream open but idle; queueBuffers gives it
// memory and startTriggered then starts the flow of frames. RecordingCallbacks is independent of
// the stream and serves as the receiving end, keeping the name and bytes of each event.
struct OpenStream {
    explicit OpenStream(Corvane::GenTL& genTL) : gentl(genTL) {
        tl = gentl.tlOpen();
        // Each list has to be updated before its IDs are read; index 0 then takes the first
        // interface, device and stream.
        gentl.tlUpdateInterfaceList(tl, GENTL_INFINITE);
        ifh = gentl.tlOpenInterface(tl, gentl.tlGetInterfaceID(tl, 0));
        gentl.ifUpdateDeviceList(ifh, GENTL_INFINITE);
        dev = gentl.ifOpenDevice(ifh, gentl.ifGetDeviceID(ifh, 0), DEVICE_ACCESS_CONTROL);
        port = gentl.devGetPort(dev);
        ds = gentl.devOpenDataStream(dev, gentl.devGetDataStreamID(dev, 0));
    }
    ~OpenStream() {
        // An exception must not leave a destructor. The first close that fails skips the ones
        // after it. The port has no close of its own, as it belongs to the device.
        try {
            gentl.dsClose(ds);
            gentl.devClose(dev);
            gentl.ifClose(ifh);
            gentl.tlClose(tl);
        } catch (...) {
        }
    }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    // count queued buffers of the stream's payload size.
    void queueBuffers(size_t count) {
        // The vector's length is what tells the announcing call how many buffers to make; handles
        // from an earlier call are dropped here.
        buffers.assign(count, nullptr);
        const auto size = static_cast<size_t>(gentl.genapiGetInteger(ds, "PayloadSize"));
        gentl.dsAllocAndAnnounceBuffer(ds, size, buffers);
        gentl.dsQueueBuffer(ds, std::span<const BUFFER_HANDLE>(buffers));
    }

    // Camera in software-trigger mode, so frames come only when pushed.
    void startTriggered() {
        // The trigger mode goes first, so the camera never runs freely between its start and the
        // first push.
        gentl.genapiSetString(port, "TriggerMode", "On");
        gentl.genapiExecuteCommand(port, "AcquisitionStart");
        gentl.dsStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
    }

    // Not owned; it must outlive this object, whose destructor still calls it.
    Corvane::GenTL& gentl;
    TL_HANDLE tl = nullptr;
    IF_HANDLE ifh = nullptr;
    DEV_HANDLE dev = nullptr;
    PORT_HANDLE port = nullptr;
    DS_HANDLE ds = nullptr;
    std::vector<BUFFER_HANDLE> buffers;
};

// Callbacks that keep what they receive, for checking the delivered records.
class RecordingCallbacks : public Corvane::Internal::GrabberCallbacks {
public:
    void onNewBufferEvent(const Corvane::NewBufferData& d) override { keep("onNewBufferEvent", d); }
    void onIoControlEvent(const Corvane::IoControlData& d) override { keep("onIoControlEvent", d); }
    void onCycleControlEvent(const Corvane::CycleControlData& d) override { keep("onCycleControlEvent", d); }
    void onDataStreamEvent(const Corvane::DataStreamData& d) override { keep("onDataStreamEvent", d); }
    void onCxpInterfaceEvent(const Corvane::CxpInterfaceData& d) override { keep("onCxpInterfaceEvent", d); }
    void onDeviceErrorEvent(const Corvane::DeviceErrorData& d) override { keep("onDeviceErrorEvent", d); }
    void onCxpDeviceEvent(const Corvane::CxpDeviceData& d) override { keep("onCxpDeviceEvent", d); }
    void onRemoteDeviceEvent(const Corvane::RemoteDeviceData& d) override { keep("onRemoteDeviceEvent", d); }
    // Not an event, so it leaves no entry in calls or records.
    int32_t onScriptUiCallback(int32_t, const char*, void*) override { return 0; }

    std::vector<std::string> calls;
    std::vector<std::vector<unsigned char>> records;  // the bytes of each record received
    bool throwOnCall = false;

private:
    template <typename Record>
    void keep(const char* name, const Record& record) {
        // Name and bytes are stored before the throw, so a failing callback still counts as
        // called, and both lists keep the same index.
        calls.emplace_back(name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        // Copies the raw object, padding and reserved fields included, so tests can compare whole
        // records.
        records.emplace_back(bytes, bytes + sizeof record);
        if (throwOnCall) throw std::runtime_error("callback failed");
    }
};

}  // namespace TestSupport
