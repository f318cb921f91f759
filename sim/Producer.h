// The simulated producer's state: one transport layer, one interface, one
// device (the card) with a camera behind its port and one data stream, any
// number of handles on each, buffers, acquisition, events and the camera's
// frame thread. Every entry point locks `mutex_`; waits are on condition
// variables, and the frame copy runs with the lock released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gentl/ProducerApi.h"
#include "producer-common/NodeMap.h"
#include "sim/Features.h"
#include "sim/Settings.h"

namespace SimCti {

class Call;
using Clock = std::chrono::steady_clock;

enum class BufferState { Announced, Queued, Filling, Output };

// Frees the producer's own buffer memory; announced memory stays the caller's.
struct BufferMemory {
    bool owned = true;
    void operator()(unsigned char* data) const;
};

struct Buffer {
    void* handle = nullptr;
    void* stream = nullptr;
    std::unique_ptr<unsigned char, BufferMemory> data;
    size_t size = 0;
    void* userPointer = nullptr;
    BufferState state = BufferState::Announced;
    bool discardAfterFill = false;  // flushed while being filled
    bool newData = false;
    bool incomplete = false;
    size_t filled = 0;
    uint64_t frameId = 0;
    uint64_t deliveryNanoseconds = 0;
    int64_t width = 0;
    int64_t height = 0;
    uint64_t pixelFormat = 0;
};

struct EventData {
    void* buffer;
    void* userPointer;
};

struct Event {
    void* handle = nullptr;
    void* source = nullptr;
    EVENT_TYPE type = 0;
    std::deque<EventData> queue;
    uint64_t fired = 0;  // events put into the queue, for EventGetInfo
    uint64_t kills = 0;  // a wait in progress aborts when this changes
};

struct Stream {
    void* handle = nullptr;
    void* device = nullptr;
    std::vector<void*> buffers;  // in announce order
    std::deque<void*> input;     // queued, oldest first
    std::vector<void*> events;
    bool started = false;
    uint64_t remaining = 0;  // frames still to acquire
    // Frame counts for the stream's lifetime, kept across stop and start.
    uint64_t frameNumber = 0;  // frames started
    uint64_t delivered = 0;
    uint64_t lost = 0;
    uint64_t incomplete = 0;
};

struct Device {
    void* handle = nullptr;
    void* parentInterface = nullptr;
    void* port = nullptr;
    DEVICE_ACCESS_FLAGS flags = 0;
    std::vector<void*> streams;
    std::vector<void*> events;
};

struct Interface {
    void* handle = nullptr;
    void* transportLayer = nullptr;
    std::vector<void*> devices;
    bool listed = false;  // the device list was updated once
};

struct TransportLayer {
    void* handle = nullptr;
    std::vector<void*> interfaces;
    bool listed = false;  // the interface list was updated once
};

struct Counters {
    uint64_t produced = 0;
    uint64_t delivered = 0;
    uint64_t lost = 0;
};

// The identifiers of the simulated modules.
inline constexpr const char* deviceId = "SimCtiDevice0";
inline constexpr const char* streamId = "SimCtiStream0";

class Producer {
public:
    Producer() = default;
    ~Producer();
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // Life and control (ProducerLifecycle.cpp)
    GC_ERROR initLib();
    GC_ERROR closeLib();
    std::string counts();
    void reset();
    // Settings for the next GCInitLib; a text naming the fault if refused.
    std::optional<std::string> setOverride(const std::string& name, const std::string& value);

    // Modules (ProducerModules.cpp)
    GC_ERROR tlOpen(TL_HANDLE* out);
    GC_ERROR tlClose(TL_HANDLE handle);
    GC_ERROR tlUpdateInterfaceList(TL_HANDLE handle, bool8_t* changed, uint64_t timeout);
    GC_ERROR tlGetNumInterfaces(TL_HANDLE handle, uint32_t* count);
    GC_ERROR tlGetInterfaceId(TL_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR tlOpenInterface(TL_HANDLE handle, const char* id, IF_HANDLE* out);
    GC_ERROR ifClose(IF_HANDLE handle);
    GC_ERROR ifUpdateDeviceList(IF_HANDLE handle, bool8_t* changed, uint64_t timeout);
    GC_ERROR ifGetNumDevices(IF_HANDLE handle, uint32_t* count);
    GC_ERROR ifGetDeviceId(IF_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR ifOpenDevice(IF_HANDLE handle, const char* id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* out);
    GC_ERROR ifGetParentTl(IF_HANDLE handle, TL_HANDLE* out);
    GC_ERROR devGetPort(DEV_HANDLE handle, PORT_HANDLE* out);
    GC_ERROR devGetNumDataStreams(DEV_HANDLE handle, uint32_t* count);
    GC_ERROR devGetDataStreamId(DEV_HANDLE handle, uint32_t index, char* id, size_t* size);
    GC_ERROR devOpenDataStream(DEV_HANDLE handle, const char* id, DS_HANDLE* out);
    GC_ERROR devGetParentIf(DEV_HANDLE handle, IF_HANDLE* out);
    GC_ERROR devClose(DEV_HANDLE handle);
    GC_ERROR dsGetParentDev(DS_HANDLE handle, DEV_HANDLE* out);
    GC_ERROR dsClose(DS_HANDLE handle);

    // Information queries (ProducerInfo.cpp)
    GC_ERROR gcGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR tlGetInfo(TL_HANDLE handle, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                       size_t* size);
    GC_ERROR tlGetInterfaceInfo(TL_HANDLE handle, const char* id, INTERFACE_INFO_CMD command,
                                INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR ifGetInfo(IF_HANDLE handle, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                       size_t* size);
    GC_ERROR ifGetDeviceInfo(IF_HANDLE handle, const char* id, DEVICE_INFO_CMD command,
                             INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR devGetInfo(DEV_HANDLE handle, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                        size_t* size);
    GC_ERROR dsGetInfo(DS_HANDLE handle, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                       size_t* size);
    GC_ERROR dsGetBufferInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command,
                             INFO_DATATYPE* type, void* value, size_t* size);

    // Ports of every module: node-map XML and registers (ProducerPorts.cpp)
    GC_ERROR gcGetNumPortUrls(PORT_HANDLE port, uint32_t* count);
    GC_ERROR gcGetPortUrlInfo(PORT_HANDLE port, uint32_t index, int32_t command, INFO_DATATYPE* type, void* buffer,
                              size_t* size);
    GC_ERROR gcGetPortUrl(PORT_HANDLE port, char* url, size_t* size);
    GC_ERROR gcGetPortInfo(PORT_HANDLE port, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR gcReadPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size);
    GC_ERROR gcWritePort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size);

    // Standard image, part and event information; caller's buffers
    // (ProducerStandardInfo.cpp)
    GC_ERROR dsAnnounceBuffer(DS_HANDLE handle, void* memory, size_t size, void* userPointer, BUFFER_HANDLE* out);
    GC_ERROR dsGetNumBufferParts(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t* count);
    GC_ERROR dsGetBufferPartInfo(DS_HANDLE handle, BUFFER_HANDLE buffer, uint32_t part, int32_t command,
                                 INFO_DATATYPE* type, void* value, size_t* size);
    GC_ERROR eventGetInfo(EVENT_HANDLE event, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size);
    GC_ERROR eventGetDataInfo(EVENT_HANDLE event, const void* data, size_t dataSize, int32_t command,
                              INFO_DATATYPE* type, void* buffer, size_t* size);

    // Buffers and acquisition (ProducerAcquisition.cpp)
    GC_ERROR dsAllocAndAnnounceBuffer(DS_HANDLE handle, size_t size, void* userPointer,
                                      BUFFER_HANDLE* out);
    GC_ERROR dsRevokeBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer, void** memory, void** userPointer);
    GC_ERROR dsQueueBuffer(DS_HANDLE handle, BUFFER_HANDLE buffer);
    GC_ERROR dsFlushQueue(DS_HANDLE handle, ACQ_QUEUE_TYPE operation);
    GC_ERROR dsStartAcquisition(DS_HANDLE handle, ACQ_START_FLAGS flags, uint64_t count);
    GC_ERROR dsStopAcquisition(DS_HANDLE handle, ACQ_STOP_FLAGS flags);
    GC_ERROR dsGetBufferId(DS_HANDLE handle, uint32_t index, BUFFER_HANDLE* out);

    // Frames (ProducerFrames.cpp)
    // One frame now into every started stream, on the caller's thread;
    // nullopt before GCInitLib.
    std::optional<std::string> push();

    // Events (ProducerEvents.cpp)
    GC_ERROR gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* out);
    GC_ERROR gcUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type);
    GC_ERROR eventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries, size_t count, const uint64_t* timeout);
    GC_ERROR eventGetData(EVENT_HANDLE event, void* buffer, size_t* size, uint64_t timeout);
    GC_ERROR eventFlush(EVENT_HANDLE event);
    GC_ERROR eventKill(EVENT_HANDLE event, const char* entry);

    // Features (ProducerFeatures.cpp)
    GC_ERROR genapiSetString(void* module, const char* name, const char* value);
    GC_ERROR genapiGetString(void* module, const char* query, char* buffer, size_t* size);
    GC_ERROR genapiGetInteger(void* module, const char* name, int64_t* value);
    GC_ERROR genapiExecuteCommand(void* module, const char* name);

private:
    using Lock = std::unique_lock<std::mutex>;

    // Lookups (ProducerLookups.cpp), with mutex_ held; null when the handle is not open.
    TransportLayer* findTl(const void* handle);
    Interface* findIf(const void* handle);
    Device* findDev(const void* handle);
    // Lists memory as a new buffer of the stream and answers its handle
    // (both announce calls); the lock is held.
    GC_ERROR addBuffer(Call& call, Stream& stream, std::unique_ptr<unsigned char, BufferMemory> data, size_t size,
                       void* userPointer, BUFFER_HANDLE* out);
    Stream* findDs(const void* handle);
    Buffer* findBuffer(const Stream& stream, const void* handle);
    Event* findEvent(const void* handle);

    // Closing with children, with mutex_ held (waits for frame copies).
    void closeTlLocked(Lock& lock, void* handle);
    void closeIfLocked(Lock& lock, void* handle);
    void closeDevLocked(Lock& lock, void* handle);
    void closeDsLocked(Lock& lock, void* handle);
    void destroyEventLocked(void* handle);
    void waitForFillsLocked(Lock& lock, const Stream& stream);

    std::string interfaceId() const;
    void removeEventsOfBufferLocked(Stream& stream, const void* buffer);

    // The camera (ProducerCamera.cpp), with mutex_ held but for frameLoop,
    // the camera thread.
    bool acquiringLocked() const;
    int64_t payloadSizeLocked() const;
    Clock::duration frameLatencyLocked() const;
    void updateFreeRunLocked();
    void frameLoop();

    // Frame production (ProducerFrames.cpp)
    void produceFrameLocked(Lock& lock);
    std::shared_ptr<const std::vector<unsigned char>> frameTemplateLocked(size_t payload);

    // Features (ProducerFeatures.cpp)
    struct Module {
        FeatureSet* features;
        std::string label;
        enum { Camera, Card, DataStream } kind;
    };
    std::optional<Module> moduleLocked(void* handle);
    // wakeCamera: set when the camera thread has new work; the caller wakes
    // it after releasing mutex_, so that it does not wake into a held lock.
    std::optional<GenapiFailure> executeLocked(const Module& module, const std::string& name, bool& wakeCamera);
    std::optional<GenapiFailure> writeLocked(const Module& module, const std::string& name,
                                             const std::string& value);
    void refreshStreamFeaturesLocked();
    void buildFeaturesLocked();

    // Ports (ProducerPorts.cpp)
    struct PortTarget;
    std::optional<PortTarget> portLocked(void* handle);
    std::optional<std::string> standardValueLocked(const PortTarget& target, const std::string& name);
    void buildNodeMapsLocked();
    // The buffer information beyond what the library reads (ProducerStandardInfo.cpp).
    GC_ERROR standardBufferInfoLocked(Call& call, const Buffer& buffer, int32_t command, INFO_DATATYPE* type,
                                      void* value, size_t* size);

    std::mutex mutex_;
    std::condition_variable eventChanged_;
    std::condition_variable fillFinished_;
    std::condition_variable cameraChanged_;
    std::condition_variable closed_;

    int initCount_ = 0;
    Settings settings_;
    std::map<std::string, std::string> overrides_;
    std::thread frameThread_;
    bool stopping_ = false;  // the camera thread ends
    bool closing_ = false;   // the last GCCloseLib runs

    std::map<const void*, TransportLayer> transportLayers_;
    std::map<const void*, Interface> interfaces_;
    std::map<const void*, Device> devices_;
    std::map<const void*, void*> ports_;  // port -> device
    std::map<const void*, Stream> streams_;
    std::map<const void*, Buffer> buffers_;
    std::map<const void*, Event> events_;

    FeatureSet camera_;
    FeatureSet card_;
    FeatureSet streamFeatures_;
    // The node maps of the modules, built with the features.
    std::optional<ProducerCommon::NodeMap> systemNodes_, interfaceNodes_, deviceNodes_, cameraNodes_, streamNodes_;
    std::map<const void*, int64_t> selectors_;  // a module's child selector, 0 until written
    bool cameraStarted_ = false;
    bool freeRunning_ = false;
    Clock::time_point nextFreeRunFrame_{};
    std::deque<Clock::time_point> triggers_;  // due times of triggered frames
    std::shared_ptr<const std::vector<unsigned char>> template_;
    size_t waiters_ = 0;
    Counters counters_;
};

Producer& producer();

}  // namespace SimCti
