// The simulated producer driven straight through its GenTL entry points, on
// one thread and without the library: the shortest road from the producer to
// a host's copy of a frame, against which the library's road is measured. It
// does the producer work the library does (the same modules, four buffers,
// the new-buffer event, and per frame the two checks the library makes:
// completeness and filled size) and nothing more.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"

namespace Bench {

class DirectClient {
public:
    // Loads the producer, opens interface 0, device 0, its camera and data
    // stream 0, announces and queues four buffers of the payload size (their
    // addresses kept) and registers the new-buffer event. Throws
    // std::runtime_error naming the call that failed, as do the others.
    explicit DirectClient(const std::string& path);
    // Stops acquisition if it runs, revokes the buffers, closes everything.
    ~DirectClient();
    DirectClient(const DirectClient&) = delete;
    DirectClient& operator=(const DirectClient&) = delete;

    // A camera feature, as text.
    void set(const char* feature, const char* value);
    void useSoftwareTrigger();
    // "AcquisitionStart" on the camera, then the data stream without a limit.
    void start();
    // The data stream, then "AcquisitionStop" on the camera.
    void stop();
    // One software trigger and the wait for its frame.
    const void* triggerAndWait();
    // The same with the calls the library makes for every event beside the
    // wait: a fetch without waiting first, the event's time read, and three
    // traces.
    const void* triggerAndWaitWithEventCalls();
    // The wait for the next frame, then every frame already delivered
    // behind it fetched without waiting, each older one queued again: the
    // newest frame, as the library hands it out.
    const void* newestFrame();
    // The wait for the next frame. Returns the frame's address (valid until
    // the next call), null when no frame came or the producer marked it
    // incomplete or filled less than the payload; the buffer goes back to
    // the queue at the next call.
    const void* nextFrame();
    // When the producer wait of the last frame returned (steady clock, ns).
    int64_t lastWaitEnded() const { return waitEnded_; }

private:
    template <typename Function>
    Function bind(const char* name);
    void check(GC_ERROR result, const char* call) const;
    std::string queryId(GC_ERROR (*query)(void*, uint32_t, char*, size_t*), void* parent, const char* call);
    void close() noexcept;
    bool frameChecksPass(BUFFER_HANDLE buffer) const;
    // One fetch of the new-buffer event: timeout null, none waited for.
    bool fetch(const uint64_t* timeout, BUFFER_HANDLE& buffer);
    const void* checkedBase(BUFFER_HANDLE buffer) const;

    void* module_ = nullptr;
    TL_HANDLE tl_ = nullptr;
    IF_HANDLE interface_ = nullptr;
    DEV_HANDLE device_ = nullptr;
    PORT_HANDLE port_ = nullptr;
    DS_HANDLE stream_ = nullptr;
    EVENT_HANDLE event_ = nullptr;
    struct Buffer {
        BUFFER_HANDLE handle = nullptr;
        const void* base = nullptr;
    };
    std::vector<Buffer> buffers_;
    size_t payload_ = 0;
    BUFFER_HANDLE delivered_ = nullptr;
    int64_t waitEnded_ = 0;
    bool initialised_ = false;
    bool started_ = false;

    GCInitLibFn gcInitLib_ = nullptr;
    GCCloseLibFn gcCloseLib_ = nullptr;
    TLOpenFn tlOpen_ = nullptr;
    TLCloseFn tlClose_ = nullptr;
    TLUpdateInterfaceListFn tlUpdateInterfaceList_ = nullptr;
    TLGetInterfaceIDFn tlGetInterfaceId_ = nullptr;
    TLOpenInterfaceFn tlOpenInterface_ = nullptr;
    IFCloseFn ifClose_ = nullptr;
    IFUpdateDeviceListFn ifUpdateDeviceList_ = nullptr;
    IFGetDeviceIDFn ifGetDeviceId_ = nullptr;
    IFOpenDeviceFn ifOpenDevice_ = nullptr;
    DevGetPortFn devGetPort_ = nullptr;
    DevGetDataStreamIDFn devGetDataStreamId_ = nullptr;
    DevOpenDataStreamFn devOpenDataStream_ = nullptr;
    DevCloseFn devClose_ = nullptr;
    DSAllocAndAnnounceBufferFn dsAllocAndAnnounceBuffer_ = nullptr;
    DSQueueBufferFn dsQueueBuffer_ = nullptr;
    DSFlushQueueFn dsFlushQueue_ = nullptr;
    DSRevokeBufferFn dsRevokeBuffer_ = nullptr;
    DSStartAcquisitionFn dsStartAcquisition_ = nullptr;
    DSStopAcquisitionFn dsStopAcquisition_ = nullptr;
    DSCloseFn dsClose_ = nullptr;
    DSGetBufferInfoFn dsGetBufferInfo_ = nullptr;
    GCRegisterEventFn gcRegisterEvent_ = nullptr;
    GCUnregisterEventFn gcUnregisterEvent_ = nullptr;
    CorvaneEventsGetDataFn corvaneEventsGetData_ = nullptr;
    GenapiSetStringFn genapiSetString_ = nullptr;
    GenapiGetIntegerFn genapiGetInteger_ = nullptr;
    GenapiExecuteCommandFn genapiExecuteCommand_ = nullptr;
    GrabberTraceFn grabberTrace_ = nullptr;
};

}  // namespace Bench
