/*
 * Drives a GenTL producer directly, with no library in between. The constructor loads the module,
 * binds its functions, opens the chain from system to data stream and queues the buffers; start()
 * and stop() then bracket the calls that fetch frames. Those calls return a pointer into an
 * announced buffer, not a copy. delivered_ remembers that buffer and the next fetching call queues
 * it again, so the pointer holds only until then. Setup, start and stop report failure by
 * throwing, the fetching calls by returning null.
 */
#include "bench/DirectClient.h"

#include <cstring>
#include <stdexcept>

#include "bench/Clock.h"
#include "platform/Platform.h"

namespace Bench {

namespace {
// While the caller reads one frame, its buffer is out of the queue and three are left for the
// producer to fill.
constexpr int bufferCount = 4;
// A hang guard only: a triggered frame arrives within microseconds.
constexpr uint64_t frameTimeoutMilliseconds = 5000;
}  // namespace

// Throws on a missing symbol, so a producer that lacks any of the functions bound below, the
// non-GenTL ones included, is refused before GCInitLib is called.
template <typename Function>
Function DirectClient::bind(const char* name) {
    void* symbol = Platform::findSymbol(module_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("the producer has no ") + name);
    return reinterpret_cast<Function>(symbol);
}

// For calls whose failure ends the operation. The frame path compares results itself and returns
// null instead.
void DirectClient::check(GC_ERROR result, const char* call) const {
    if (result != GC_ERR_SUCCESS) {
        throw std::runtime_error(std::string("direct producer client: ") + call + " failed with " +
                                 std::to_string(result));
    }
}

// Returns the ID at index 0, so the client takes the first interface, device and stream it is
// offered. The first call, without a buffer, asks for the length and the second fetches the text.
// The vector has one byte more than reported, which stays zero and ends the string even if the
// producer's count leaves out the terminator.
std::string DirectClient::queryId(GC_ERROR (*query)(void*, uint32_t, char*, size_t*), void* parent,
                                  const char* call) {
    size_t size = 0;
    check(query(parent, 0, nullptr, &size), call);
    std::vector<char> text(size + 1, '\0');
    check(query(parent, 0, text.data(), &size), call);
    return text.data();
}

DirectClient::DirectClient(const std::string& path) {
    std::string reason;
    module_ = Platform::loadLibrary(path, reason);
    if (module_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + reason);
    // The destructor does not run for an object whose constructor throws, so the handler below has
    // to release whatever was opened up to that point.
    try {
        gcInitLib_ = bind<GCInitLibFn>("GCInitLib");
        grabberTrace_ = bind<GrabberTraceFn>("GrabberTrace");
        gcCloseLib_ = bind<GCCloseLibFn>("GCCloseLib");
        tlOpen_ = bind<TLOpenFn>("TLOpen");
        tlClose_ = bind<TLCloseFn>("TLClose");
        tlUpdateInterfaceList_ = bind<TLUpdateInterfaceListFn>("TLUpdateInterfaceList");
        tlGetInterfaceId_ = bind<TLGetInterfaceIDFn>("TLGetInterfaceID");
        tlOpenInterface_ = bind<TLOpenInterfaceFn>("TLOpenInterface");
        ifClose_ = bind<IFCloseFn>("IFClose");
        ifUpdateDeviceList_ = bind<IFUpdateDeviceListFn>("IFUpdateDeviceList");
        ifGetDeviceId_ = bind<IFGetDeviceIDFn>("IFGetDeviceID");
        ifOpenDevice_ = bind<IFOpenDeviceFn>("IFOpenDevice");
        devGetPort_ = bind<DevGetPortFn>("DevGetPort");
        devGetDataStreamId_ = bind<DevGetDataStreamIDFn>("DevGetDataStreamID");
        devOpenDataStream_ = bind<DevOpenDataStreamFn>("DevOpenDataStream");
        devClose_ = bind<DevCloseFn>("DevClose");
        dsAllocAndAnnounceBuffer_ = bind<DSAllocAndAnnounceBufferFn>("DSAllocAndAnnounceBuffer");
        dsQueueBuffer_ = bind<DSQueueBufferFn>("DSQueueBuffer");
        dsFlushQueue_ = bind<DSFlushQueueFn>("DSFlushQueue");
        dsRevokeBuffer_ = bind<DSRevokeBufferFn>("DSRevokeBuffer");
        dsStartAcquisition_ = bind<DSStartAcquisitionFn>("DSStartAcquisition");
        dsStopAcquisition_ = bind<DSStopAcquisitionFn>("DSStopAcquisition");
        dsClose_ = bind<DSCloseFn>("DSClose");
        dsGetBufferInfo_ = bind<DSGetBufferInfoFn>("DSGetBufferInfo");
        gcRegisterEvent_ = bind<GCRegisterEventFn>("GCRegisterEvent");
        gcUnregisterEvent_ = bind<GCUnregisterEventFn>("GCUnregisterEvent");
        corvaneEventsGetData_ = bind<CorvaneEventsGetDataFn>("CorvaneEventsGetData");
        genapiSetString_ = bind<GenapiSetStringFn>("GenapiSetString");
        genapiGetInteger_ = bind<GenapiGetIntegerFn>("GenapiGetInteger");
        genapiExecuteCommand_ = bind<GenapiExecuteCommandFn>("GenapiExecuteCommand");

        check(gcInitLib_(), "GCInitLib");
        // Set only after success, so that close() calls GCCloseLib just when GCInitLib has worked.
        initialised_ = true;
        check(tlOpen_(&tl_), "TLOpen");
        bool8_t changed = 0;
        // The list has to be updated before an ID can be read from it; the same goes for the
        // device list below. The wait is limited to 1000 ms.
        check(tlUpdateInterfaceList_(tl_, &changed, 1000), "TLUpdateInterfaceList");
        const std::string interfaceId = queryId(tlGetInterfaceId_, tl_, "TLGetInterfaceID");
        check(tlOpenInterface_(tl_, interfaceId.c_str(), &interface_), "TLOpenInterface");
        check(ifUpdateDeviceList_(interface_, &changed, 1000), "IFUpdateDeviceList");
        const std::string deviceId = queryId(ifGetDeviceId_, interface_, "IFGetDeviceID");
        check(ifOpenDevice_(interface_, deviceId.c_str(), DEVICE_ACCESS_CONTROL, &device_), "IFOpenDevice");
        check(devGetPort_(device_, &port_), "DevGetPort");
        const std::string streamId = queryId(devGetDataStreamId_, device_, "DevGetDataStreamID");
        check(devOpenDataStream_(device_, streamId.c_str(), &stream_), "DevOpenDataStream");
        int64_t payload = 0;
        // Read from the stream's handle, while the camera's features go through port_. The size is
        // fixed here, so the frame settings must be in place before the client is constructed.
        check(genapiGetInteger_(stream_, "PayloadSize", &payload), "GenapiGetInteger PayloadSize");
        payload_ = static_cast<size_t>(payload);
        for (int i = 0; i < bufferCount; ++i) {
            BUFFER_HANDLE buffer = nullptr;
            check(dsAllocAndAnnounceBuffer_(stream_, payload_, nullptr, &buffer),
                  "DSAllocAndAnnounceBuffer");
            // Recorded before the next calls, which can throw, so that close() also revokes a
            // buffer that was announced but never queued.
            buffers_.push_back({buffer, nullptr});
            void* base = nullptr;
            INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
            size_t baseSize = sizeof base;
            check(dsGetBufferInfo_(stream_, buffer, BUFFER_INFO_BASE, &type, &base, &baseSize), "DSGetBufferInfo");
            // The base address is kept now, which spares each frame a query for it.
            buffers_.back().base = base;
            check(dsQueueBuffer_(stream_, buffer), "DSQueueBuffer");
        }
        check(gcRegisterEvent_(stream_, EVENT_NEW_BUFFER, &event_), "GCRegisterEvent");
    } catch (...) {
        close();
        throw;
    }
}

DirectClient::~DirectClient() { close(); }

void DirectClient::set(const char* feature, const char* value) {
    // The feature's name stands in for the call's name, so an error message says which setting was
    // refused.
    check(genapiSetString_(port_, feature, value), feature);
}

void DirectClient::useSoftwareTrigger() {
    set("TriggerMode", "On");
    set("TriggerSource", "Software");
}

void DirectClient::start() {
    check(genapiExecuteCommand_(port_, "AcquisitionStart"), "GenapiExecuteCommand AcquisitionStart");
    // Set between the two calls: if the stream then fails to start, close() still sends
    // AcquisitionStop to the camera.
    started_ = true;
    check(dsStartAcquisition_(stream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), "DSStartAcquisition");
}

void DirectClient::stop() {
    // Cleared before the calls, so that a stop that throws is not tried again by close().
    started_ = false;
    check(dsStopAcquisition_(stream_, ACQ_STOP_FLAGS_DEFAULT), "DSStopAcquisition");
    check(genapiExecuteCommand_(port_, "AcquisitionStop"), "GenapiExecuteCommand AcquisitionStop");
}

// A null return can mean a refused trigger, a timeout or a frame that failed its checks; the
// caller cannot tell which.
const void* DirectClient::triggerAndWait() {
    if (genapiExecuteCommand_(port_, "TriggerSoftware") != GC_ERR_SUCCESS) return nullptr;
    return nextFrame();
}

// Takes one new-buffer event. A null timeout is used where the caller only looks for a waiting
// event, a value where it is ready to wait. buffer is written only on success, so a delivered_
// that was null stays null after a timeout.
bool DirectClient::fetch(const uint64_t* timeout, BUFFER_HANDLE& buffer) {
    unsigned char data[16] = {};
    size_t size = sizeof data;
    S_CORVANE_EVENT_GET_DATA_ENTRY entry{event_, data, &size, 0, 0};
    const GC_ERROR result = corvaneEventsGetData_(&entry, 1, timeout);
    if (result != GC_ERR_SUCCESS || entry.received == 0) return false;
    // The event's data begins with the buffer handle; what follows it is not used.
    std::memcpy(&buffer, data, sizeof buffer);
    return true;
}

// Translates a handle into the address noted at construction. An unknown handle and a frame that
// fails its checks both give null.
const void* DirectClient::checkedBase(BUFFER_HANDLE buffer) const {
    for (const Buffer& known : buffers_) {
        if (known.handle == buffer) return frameChecksPass(buffer) ? known.base : nullptr;
    }
    return nullptr;
}

const void* DirectClient::nextFrame() {
    // Gives back the previous frame's buffer first, or the queue would run dry after four frames.
    // This also covers a buffer whose frame was rejected, since delivered_ keeps it even when the
    // caller was given null.
    if (delivered_ != nullptr) {
        if (dsQueueBuffer_(stream_, delivered_) != GC_ERR_SUCCESS) return nullptr;
        delivered_ = nullptr;
    }
    const uint64_t timeout = frameTimeoutMilliseconds;
    const bool received = fetch(&timeout, delivered_);
    // Taken before the frame checks, so their cost falls after this time stamp; it is also set
    // when the wait timed out.
    waitEnded_ = nowNanoseconds();
    if (!received) return nullptr;
    return checkedBase(delivered_);
}

// Same result as triggerAndWait(), but with the extra producer calls of the library's event wait,
// so the cost of those calls is part of what is timed.
const void* DirectClient::triggerAndWaitWithEventCalls() {
    if (genapiExecuteCommand_(port_, "TriggerSoftware") != GC_ERR_SUCCESS) return nullptr;
    if (delivered_ != nullptr) {
        if (dsQueueBuffer_(stream_, delivered_) != GC_ERR_SUCCESS) return nullptr;
        delivered_ = nullptr;
    }
    // As the library's event wait: a look first, then the wait, the event's
    // time, and its traces (the wait's start and end, the event taken).
    grabberTrace_('V', 1, "", nullptr);
    if (!fetch(nullptr, delivered_)) {
        const uint64_t timeout = frameTimeoutMilliseconds;
        if (!fetch(&timeout, delivered_)) return nullptr;
    }
    waitEnded_ = nowNanoseconds();
    grabberTrace_('V', 2, "", nullptr);
    // The time is asked for and then dropped: the call is made for its cost, though its failure
    // still ends the frame.
    uint64_t time = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof time;
    if (dsGetBufferInfo_(stream_, delivered_, BUFFER_INFO_EVENT_TIMESTAMP, &type, &time, &size) != GC_ERR_SUCCESS) {
        return nullptr;
    }
    grabberTrace_('V', 3, "", nullptr);
    return checkedBase(delivered_);
}

// Skips to the latest frame waiting. With three waiting, the first two are queued again and the
// third is returned. Frames in between are not checked, but a first frame that fails its checks
// ends the call with null.
const void* DirectClient::newestFrame() {
    if (nextFrame() == nullptr) return nullptr;
    BUFFER_HANDLE newer = nullptr;
    while (fetch(nullptr, newer)) {
        if (dsQueueBuffer_(stream_, delivered_) != GC_ERR_SUCCESS) return nullptr;
        delivered_ = newer;
    }
    return checkedBase(delivered_);
}

// The two questions the library asks of every frame before it copies it,
// with the same checks of the answers' types and sizes.
bool DirectClient::frameChecksPass(BUFFER_HANDLE buffer) const {
    // Starts as incomplete, so an answer that leaves the value untouched is rejected.
    bool8_t incomplete = 1;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof incomplete;
    if (dsGetBufferInfo_(stream_, buffer, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size) != GC_ERR_SUCCESS ||
        type != INFO_DATATYPE_BOOL8 || size != sizeof incomplete || incomplete != 0) {
        return false;
    }
    size_t filled = 0;
    size = sizeof filled;
    if (dsGetBufferInfo_(stream_, buffer, BUFFER_INFO_SIZE_FILLED, &type, &filled, &size) != GC_ERR_SUCCESS ||
        type != INFO_DATATYPE_SIZET || size != sizeof filled) {
        return false;
    }
    // A buffer filled short of the payload is refused even when the producer does not mark it
    // incomplete.
    return filled >= payload_;
}

// Every step on its own: a failed one must not keep the others from running.
void DirectClient::close() noexcept {
    // Return values are ignored here, and each handle is reset once closed, so a second call finds
    // nothing left to do. After a constructor that failed early, only the parts that were opened
    // are released.
    if (started_) {
        dsStopAcquisition_(stream_, ACQ_STOP_FLAGS_DEFAULT);
        genapiExecuteCommand_(port_, "AcquisitionStop");
        started_ = false;
    }
    if (stream_ != nullptr) {
        // Discarding takes the buffers out of the stream's queues before they are revoked, and
        // both must happen while the stream is still open.
        dsFlushQueue_(stream_, ACQ_QUEUE_ALL_DISCARD);
        for (const Buffer& buffer : buffers_) dsRevokeBuffer_(stream_, buffer.handle, nullptr, nullptr);
        buffers_.clear();
        if (event_ != nullptr) gcUnregisterEvent_(stream_, EVENT_NEW_BUFFER);
        event_ = nullptr;
        dsClose_(stream_);
        stream_ = nullptr;
    }
    // Handles are closed from child to parent: stream, device, interface, system. The port belongs
    // to the device and has no close of its own.
    if (device_ != nullptr) devClose_(device_);
    device_ = nullptr;
    port_ = nullptr;
    if (interface_ != nullptr) ifClose_(interface_);
    interface_ = nullptr;
    if (tl_ != nullptr) tlClose_(tl_);
    tl_ = nullptr;
    if (initialised_) gcCloseLib_();
    initialised_ = false;
    // Last, because every function pointer used above points into this module.
    if (module_ != nullptr) Platform::freeLibrary(module_);
    module_ = nullptr;
}

}  // namespace Bench
