// The producer's state: the transport layer, its interfaces (one per Aravis
// transport), devices opened through Aravis, their remote-device ports, data
// streams, buffers and events.
//
// Locks: every device has its own `aravis` mutex, held for every call into
// its Aravis objects (features, stream creation and teardown). `mutex_`
// guards the module tables, buffers, queues and events; it is taken after a
// device lock, never before one, and it is the only lock that Aravis's
// receive thread, Aravis's heartbeat thread (control lost) and the
// producer's own heartbeat take. Waits for events are on `eventChanged_`, so
// a kill, a new buffer or a lost camera wakes them.
//
// Aravis receives straight into the consumer's buffers: each announced
// buffer has an Aravis buffer wrapping its memory, handed to Aravis while
// the buffer is queued and only then, so a buffer in any other state is the
// consumer's alone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <arv.h>

#include "arvcti/FeatureError.h"
#include "arvcti/Heartbeat.h"
#include "arvcti/LocalFeatures.h"
#include "arvcti/Transport.h"
#include "gentl/ProducerApi.h"
#include "producer-common/NodeMap.h"

namespace ArvCti {

using Clock = std::chrono::steady_clock;

enum class BufferState {
    Announced,  // the consumer's: announced, in no queue
    Queued,     // in the input queue
    Output,     // filled, waiting in the output queue for its event
};

struct Stream;

struct Buffer {
    Stream* stream = nullptr;
    unsigned char* memory = nullptr;
    bool ownsMemory = false;  // allocated here rather than announced by the caller
    size_t size = 0;
    void* userPointer = nullptr;
    BufferState state = BufferState::Announced;
    ArvBuffer* wrap = nullptr;  // over `memory`; one reference held here
    bool inAravis = false;      // pushed to the receiver and not yet taken back
    bool mayJoinPartWay = false;  // pushed while Aravis had no other buffer
    bool newData = false;
    bool incomplete = false;
    size_t filled = 0;
    uint64_t frameId = 0;
    uint64_t timestampNs = 0;       // the device's timestamp
    uint64_t eventTimeUs = 0;       // when the producer received it, monotonic
    size_t width = 0;
    size_t height = 0;
    uint64_t pixelFormat = 0;
};

struct EventData {
    Buffer* buffer;
    void* userPointer;
};

// An error event's data: the GC_ERROR code (4 bytes, native order), then the
// text with its NUL, at most this many bytes in all (a longer text is cut).
inline constexpr size_t errorEventDataSizeMax = 4 + 1024;

struct EventError {
    GC_ERROR code;
    std::string text;
};

// A new-buffer event on a data stream, or an error event on a device (the
// camera lost); each queues only its own kind.
struct Event {
    void* source = nullptr;
    EVENT_TYPE type = 0;
    std::deque<EventData> queue;
    std::deque<EventError> errors;
    uint64_t fired = 0;  // events put into the queue, for EventGetInfo
    uint64_t kills = 0;  // a wait in progress aborts when this changes
};

struct Device;

// Frame counts for the data stream's lifetime, kept across stop and start.
struct StreamCounts {
    uint64_t started = 0;     // frames that arrived while acquisition ran
    uint64_t delivered = 0;   // handed to the consumer's buffers
    uint64_t incomplete = 0;  // arrived with packets missing
    uint64_t lost = 0;        // sent by the camera while no buffer was queued (gaps in the frame IDs)
};

struct Stream {
    Device* device = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;  // in announce order
    std::deque<Buffer*> input;                     // queued, oldest first
    std::vector<Event*> events;
    // Aravis's stream: made when buffers are first announced (so the camera
    // has its destination before any AcquisitionStart) and kept while the
    // data stream is open; made again only when the transport settings
    // changed, while no acquisition runs, or the camera was reopened. It
    // fills the queued buffers themselves.
    ArvStream* receiver = nullptr;
    TransportSettings receiverSettings;  // what the receiver was made with
    // Set while the receive thread is stopped to take every buffer back from
    // Aravis; its last callbacks then leave the buffers alone.
    bool draining = false;
    bool started = false;
    uint64_t remaining = 0;  // buffers still to deliver
    StreamCounts counts;
    uint64_t lastFrameId = 0;  // of the last frame counted; 0 before the first of a start
};

// The remote-device port; its address is the port handle.
struct Port {
    Device* device = nullptr;
};

struct Interface;

struct Device {
    std::mutex aravis;  // serialises every call into `camera` and its streams
    bool closed = false;  // set under `aravis` when DevClose took it down
    Interface* parent = nullptr;
    std::string id;
    ArvDevice* camera = nullptr;
    bool isGigE = false;
    DEVICE_ACCESS_FLAGS flags = 0;
    Port port;
    TransportSettings transport;
    // Frames with missing packets are delivered marked incomplete, as GenTL
    // consumers expect (a consumer that drops them silently would look like
    // a silent camera); cleared, they go back to the input queue. Read by
    // the receive thread.
    std::atomic<bool> deliverIncomplete{true};
    std::vector<Stream*> streams;
    std::vector<Event*> events;
    std::string servedXml;  // the camera's description as its port serves it, read once
    int64_t streamSelector = 0;
    // A GigE camera's address, for the heartbeat, the messages and reopening.
    std::string address;
    // The camera stopped answering (the heartbeat, Aravis's control-lost);
    // camera calls then fail at once, until it answers again and is reopened.
    std::atomic<bool> lost{false};
    std::string lostReason;      // guarded by the producer's mutex_
    uint64_t cameraNumber = 0;   // tells the callbacks of an older open apart
    std::unique_ptr<Heartbeat> heartbeat;
};

struct DeviceEntry {
    std::string id;
    std::string vendor;
    std::string model;
    std::string serial;
    std::string address;
    std::string version;
};

struct TransportLayer;

struct Interface {
    TransportLayer* parent = nullptr;
    std::string id;  // "GigEVision" or "USB3Vision", as Aravis names them
    bool listed = false;  // the device list was updated once
    std::vector<DeviceEntry> devices;
    std::vector<Device*> open;
    int64_t deviceSelector = 0;  // the listed device its node map describes
};

struct TransportLayer {
    bool listed = false;  // the interface list was updated once
    std::vector<Interface*> open;
    int64_t interfaceSelector = 0;  // the listed interface its node map describes
};

// The target of a feature call: the camera behind a port, or one of the
// producer's own modules (local features, some of which read the camera).
struct FeatureTarget {
    ArvDevice* camera = nullptr;  // set for the remote-device port
    LocalFeatures local;          // for the other modules
};

class Producer {
public:
    Producer() = default;
    ~Producer();
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    GC_ERROR initLib();
    GC_ERROR closeLib();

    // Modules (Interfaces.cpp, Devices.cpp)
    GC_ERROR tlOpen(TL_HANDLE* out);
    GC_ERROR tlClose(TL_HANDLE handle);
    GC_ERROR tlUpdateInterfaceList(TL_HANDLE handle, bool8_t* changed);
    GC_ERROR tlGetNumInterfaces(TL_HANDLE handle, uint32_t* count);
    GC_ERROR tlGetInterfaceId(TL_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR tlOpenInterface(TL_HANDLE handle, const char* id, IF_HANDLE* out);
    GC_ERROR ifClose(IF_HANDLE handle);
    GC_ERROR ifGetParentTl(IF_HANDLE handle, TL_HANDLE* out);
    GC_ERROR ifUpdateDeviceList(IF_HANDLE handle, bool8_t* changed);
    GC_ERROR ifGetNumDevices(IF_HANDLE handle, uint32_t* count);
    GC_ERROR ifGetDeviceId(IF_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR ifOpenDevice(IF_HANDLE handle, const char* id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* out);
    GC_ERROR devGetPort(DEV_HANDLE handle, PORT_HANDLE* out);
    GC_ERROR devGetParentIf(DEV_HANDLE handle, IF_HANDLE* out);
    GC_ERROR devGetNumDataStreams(DEV_HANDLE handle, uint32_t* count);
    GC_ERROR devGetDataStreamId(DEV_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR devOpenDataStream(DEV_HANDLE handle, const char* id, DS_HANDLE* out);
    GC_ERROR devClose(DEV_HANDLE handle);
    GC_ERROR dsGetParentDev(DS_HANDLE handle, DEV_HANDLE* out);
    GC_ERROR dsClose(DS_HANDLE handle);

    // Information queries (Info.cpp)
    GC_ERROR gcGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR tlGetInfo(TL_HANDLE handle, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR tlGetInterfaceInfo(TL_HANDLE handle, const char* id, INTERFACE_INFO_CMD command, INFO_DATATYPE* type,
                                void* buffer, size_t* size);
    GC_ERROR ifGetInfo(IF_HANDLE handle, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                       size_t* size);
    GC_ERROR ifGetDeviceInfo(IF_HANDLE handle, const char* id, DEVICE_INFO_CMD command, INFO_DATATYPE* type,
                             void* buffer, size_t* size);
    GC_ERROR devGetInfo(DEV_HANDLE handle, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                        size_t* size);
    GC_ERROR dsGetInfo(DS_HANDLE handle, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR dsGetBufferInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type,
                             void* value, size_t* size);

    // Buffers and acquisition (Acquisition.cpp)
    GC_ERROR dsAnnounceBuffer(DS_HANDLE handle, void* memory, size_t size, void* userPointer, BUFFER_HANDLE* out);
    GC_ERROR dsAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void* userPointer, BUFFER_HANDLE* out);
    GC_ERROR dsRevokeBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer, void** memory, void** userPointer);
    GC_ERROR dsQueueBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer);
    GC_ERROR dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation);
    GC_ERROR dsStartAcquisition(DS_HANDLE handle, ACQ_START_FLAGS flags, uint64_t count);
    GC_ERROR dsStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags);
    GC_ERROR dsGetBufferId(DS_HANDLE handle, uint32_t index, BUFFER_HANDLE* out);

    // Events (Events.cpp)
    GC_ERROR gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* out);
    GC_ERROR gcUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type);
    GC_ERROR eventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries, size_t count, const uint64_t* timeout);
    GC_ERROR eventGetData(EVENT_HANDLE event, void* buffer, size_t* size, uint64_t timeout);
    GC_ERROR eventFlush(EVENT_HANDLE event);
    GC_ERROR eventKill(EVENT_HANDLE event);

    // Features (Features.cpp)
    GC_ERROR genapiSetString(void* module, const char* name, const char* value);
    GC_ERROR genapiGetString(void* module, const char* query, char* buffer, size_t* size);
    GC_ERROR genapiGetInteger(void* module, const char* name, int64_t* value);
    GC_ERROR genapiSetInteger(void* module, const char* name, int64_t value);
    GC_ERROR genapiGetFloat(void* module, const char* name, double* value);
    GC_ERROR genapiSetFloat(void* module, const char* name, double value);
    GC_ERROR genapiExecuteCommand(void* module, const char* name);
    GC_ERROR gcReadPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size);
    GC_ERROR gcWritePort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size);

    // Ports of every module: URLs, port information and the producer's own
    // modules' registers (Ports.cpp)
    GC_ERROR gcGetNumPortUrls(PORT_HANDLE port, uint32_t* count);
    GC_ERROR gcGetPortUrlInfo(PORT_HANDLE port, uint32_t index, int32_t command, INFO_DATATYPE* type, void* buffer,
                              size_t* size);
    GC_ERROR gcGetPortUrl(PORT_HANDLE port, char* url, size_t* size);
    GC_ERROR gcGetPortInfo(PORT_HANDLE port, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size);

    // Standard image, part and event information (StandardInfo.cpp)
    GC_ERROR dsGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t* count);
    GC_ERROR dsGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t part, int32_t command,
                                 INFO_DATATYPE* type, void* value, size_t* size);
    GC_ERROR eventGetInfo(EVENT_HANDLE event, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR eventGetDataInfo(EVENT_HANDLE event, const void* data, size_t dataSize, int32_t command,
                              INFO_DATATYPE* type, void* buffer, size_t* size);

    // The buffer-done callback of a stream's receiver (Acquisition.cpp).
    void onBufferDone(Stream& stream);
    // From the heartbeats: the camera of that open stopped answering.
    void cameraLost(uint64_t cameraNumber, const std::string& reason);

private:
    using Lock = std::unique_lock<std::mutex>;

    // Lookups (Lookups.cpp), with mutex_ held; null when the handle is not open.
    TransportLayer* findTl(const void* handle);
    Interface* findIf(const void* handle);
    Device* findDev(const void* handle);
    std::shared_ptr<Device> sharedDevice(const Device* device);
    // The device behind an open port, or null.
    std::shared_ptr<Device> portDevice(PORT_HANDLE port);
    Stream* findDs(const void* handle);
    Buffer* findBuffer(const Stream& stream, const void* handle);
    Event* findEvent(const void* handle);

    // Closing with children; with no lock held.
    void closeInterface(const void* handle);
    void closeDevice(const std::shared_ptr<Device>& device);
    // With the stream's device lock held and its receiver stopped.
    void closeStream(Stream* stream);
    void destroyEventLocked(Event* event);
    void removeEventsOfBufferLocked(Stream& stream, const Buffer* buffer);

    // The device of a data stream with its lock held and the stream still
    // open, or a failure for GCGetLastError.
    struct LockedStream {
        std::shared_ptr<Device> device;
        std::unique_lock<std::mutex> lock;
        Stream* stream = nullptr;
        GC_ERROR result = GC_ERR_SUCCESS;
    };
    LockedStream lockStream(const void* handle);
    GC_ERROR announce(DS_HANDLE handle, void* memory, size_t size, void* userPointer, bool ownsMemory,
                      BUFFER_HANDLE* out);

    // Aravis's stream object (see Stream); with the device lock held and
    // mutex_ not held.
    GC_ERROR ensureReceiver(Device& device, Stream& stream);
    // ensureReceiver for the device's streams that have a receiver and no
    // acquisition running, after a write to its local features.
    GC_ERROR renewReceivers(Device& device);
    void dropReceiver(Stream& stream);
    // Takes every buffer back from Aravis: its receive thread stops (to be
    // started again with arv_stream_start_thread).
    void drainReceiver(Stream& stream);
    // Hands the queued buffers that Aravis does not hold to it; mutex_ held.
    void pushQueuedLocked(Stream& stream);
    // A filled buffer from Aravis; mutex_ held.
    void bufferDoneLocked(Stream& stream, Buffer& buffer, ArvBuffer* frame);
    // Ends acquisition; a callback in progress finishes first.
    void stopAcquisition(Stream& stream);

    // The camera behind a device, opened or reopened (Interfaces.cpp).
    // nullptr and `reason` on failure; no lock held.
    ArvDevice* openCamera(const std::string& interfaceId, const std::string& id, std::string& reason);
    // Gives the device this camera: identity, control-lost signal, heartbeat.
    void attachCamera(Device& device, ArvDevice* camera);
    // The camera's Aravis objects go: at once when it answers, by a thread of
    // their own when it is lost (their teardown waits out Aravis's retries).
    void releaseCamera(Device& device);
    // With the device lock held: nullopt when the camera can be used; a lost
    // camera that answers again is reopened first (its streams made again,
    // so it knows where to send).
    FeatureResult reachCamera(Device& device);
    std::string lostMessage(const Device& device);  // mutex_ held
    // Before a call that stops the camera or closes it: a camera the
    // heartbeat has not yet missed is asked once (a fraction of a second),
    // so that a stop or close does not wait out Aravis's retries on a camera
    // that is gone. With the device lock held.
    void checkCamera(Device& device);
    // Frames lost for want of a queued buffer.
    uint64_t lostFrames(Stream& stream);
    void toOutputLocked(Stream& stream, Buffer& buffer);
    void discardOutputLocked(Stream& stream);

    // Runs a feature call on the module of `handle` with its device lock held
    // (mutex_ not held); a failure is reported as every Genapi call does.
    // `stopsCamera`: the call stops the camera's acquisition, which a camera
    // that is gone has stopped anyway, so it succeeds on one.
    GC_ERROR withModule(void* handle, const std::function<FeatureResult(const FeatureTarget&)>& work,
                        bool stopsCamera = false);
    LocalFeatures interfaceFeatures(const Interface& iface);
    LocalFeatures deviceFeatures(Device& device);
    LocalFeatures streamFeatures(Stream& stream);
    // The custom device information with the counts of a device's open
    // stream; `device` may be null (not open). No lock held.
    GC_ERROR streamCountInfo(Device* device, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                             size_t* size);

    // Ports (Ports.cpp). The camera's description is served at an address
    // beyond any camera register; with the device lock held, nullopt when
    // the read is not there (and lies within the camera's registers).
    std::optional<GC_ERROR> readServedXml(Device& device, uint64_t address, void* buffer, size_t size);
    // A write the camera's port refuses before Aravis sees it (beyond the
    // camera's registers, inside the served description).
    std::optional<GC_ERROR> refusedCameraWrite(Device& device, uint64_t address, size_t size);
    const std::string& servedXml(Device& device);
    // The ports of the transport layer, interfaces, devices and streams;
    // with no lock held.
    GC_ERROR readLocalPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t size);
    GC_ERROR writeLocalPort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t size);
    struct LocalPort;
    std::optional<LocalPort> localPortLocked(const void* handle);
    ProducerCommon::NodeValues localValues(void* handle, const LocalPort& port);
    // The URL and XML text of a port's node map, or a failure.
    GC_ERROR portDocument(PORT_HANDLE port, std::string& url, std::string& xml);
    // Buffer information beyond what the library reads (StandardInfo.cpp).
    GC_ERROR standardBufferInfo(const Buffer& buffer, int32_t command, INFO_DATATYPE* type, void* value,
                                size_t* size);

    std::mutex discovery_;  // serialises Aravis's interface objects
    std::mutex mutex_;
    std::condition_variable eventChanged_;
    int initCount_ = 0;
    std::optional<std::string> onlyDevice_;  // ARVCTI_DEVICE
    std::set<std::string> opening_;          // device IDs being opened
    uint64_t camerasOpened_ = 0;             // numbers the opens, for the callbacks

    std::vector<std::string> interfaceIds_;  // as last listed
    std::map<const void*, std::unique_ptr<TransportLayer>> transportLayers_;
    std::map<const void*, std::unique_ptr<Interface>> interfaces_;
    std::map<const void*, std::shared_ptr<Device>> devices_;
    std::map<const void*, Device*> ports_;
    std::map<const void*, std::unique_ptr<Stream>> streams_;
    std::map<const void*, std::unique_ptr<Event>> events_;
};

Producer& producer();

}  // namespace ArvCti
