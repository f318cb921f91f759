// The open chain: transport layer, interface, device, the camera's port and
// the data stream; any number of handles per module, each checked.
#include <algorithm>

#include "sim/Call.h"
#include "sim/Outputs.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {
namespace {

template <typename T>
void removeFrom(std::vector<T>& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

std::string notOpen(const char* kind, const void* handle) {
    return std::string(kind) + " handle " + services().labels.of(handle) + " is not open";
}

constexpr const char* notInitialized = "GCInitLib has not been called";

}  // namespace

std::string Producer::interfaceId() const {
    const std::string base = "SimCtiInterface0";
    if (settings_.interfaceIdLength == 0) return base;
    std::string id = base + "-";
    while (id.size() < settings_.interfaceIdLength) id += static_cast<char>('0' + id.size() % 10);
    id.resize(settings_.interfaceIdLength);
    return id;
}

// ---- transport layer -----------------------------------------------------

GC_ERROR Producer::tlOpen(TL_HANDLE* out) {
    Call call("TLOpen");
    if (auto injected = call.begin()) return *injected;
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "TLOpen: the handle pointer is null");
    std::lock_guard<std::mutex> guard(mutex_);
    if (initCount_ == 0) return call.fail(GC_ERR_NOT_INITIALIZED, notInitialized);
    void* handle = services().labels.issue(HandleKind::TransportLayer);
    transportLayers_[handle].handle = handle;
    *out = handle;
    call.outputHandle(handle);
    return call.ok();
}

GC_ERROR Producer::tlClose(TL_HANDLE handle) {
    Call call("TLClose");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    if (findTl(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    closeTlLocked(lock, handle);
    return call.ok();
}

void Producer::closeTlLocked(Lock& lock, void* handle) {
    TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return;
    const std::vector<void*> children = tl->interfaces;
    for (void* child : children) closeIfLocked(lock, child);
    transportLayers_.erase(handle);
}

GC_ERROR Producer::tlUpdateInterfaceList(TL_HANDLE handle, bool8_t* changed, uint64_t timeout) {
    Call call("TLUpdateInterfaceList");
    call.handle(handle).unsignedNumber("timeout", timeout);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    // The list is filled by the first update of a handle and never changes after.
    const bool8_t result = tl->listed ? 0 : 1;
    tl->listed = true;
    if (changed != nullptr) *changed = result;
    call.output("changed=" + std::to_string(result));
    return call.ok();
}

GC_ERROR Producer::tlGetNumInterfaces(TL_HANDLE handle, uint32_t* count) {
    Call call("TLGetNumInterfaces");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findTl(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (count == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    call.output("1");
    return call.ok();
}

GC_ERROR Producer::tlGetInterfaceId(TL_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Call call("TLGetInterfaceID");
    call.handle(handle).number("index", index);
    if (id == nullptr) call.word("buffer=null");
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findTl(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (index != 0) {
        return call.fail(GC_ERR_INVALID_INDEX,
                         "interface index " + std::to_string(index) + " is beyond the 1 interface");
    }
    return writeString(call, interfaceId(), id, size);
}

GC_ERROR Producer::tlOpenInterface(TL_HANDLE handle, const char* id, IF_HANDLE* out) {
    Call call("TLOpenInterface");
    call.handle(handle).text(id);
    if (auto injected = call.begin(id)) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (id == nullptr || out == nullptr) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "TLOpenInterface: null ID or handle pointer");
    }
    if (id != interfaceId()) return call.fail(GC_ERR_INVALID_ID, "no interface has the ID " + quote(id));
    void* child = services().labels.issue(HandleKind::Interface);
    Interface& iface = interfaces_[child];
    iface.handle = child;
    iface.transportLayer = handle;
    tl->interfaces.push_back(child);
    *out = child;
    call.outputHandle(child);
    return call.ok();
}

// ---- interface -----------------------------------------------------------

GC_ERROR Producer::ifClose(IF_HANDLE handle) {
    Call call("IFClose");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    if (findIf(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    closeIfLocked(lock, handle);
    return call.ok();
}

void Producer::closeIfLocked(Lock& lock, void* handle) {
    Interface* iface = findIf(handle);
    if (iface == nullptr) return;
    const std::vector<void*> children = iface->devices;
    for (void* child : children) closeDevLocked(lock, child);
    iface = findIf(handle);
    if (iface == nullptr) return;
    if (TransportLayer* tl = findTl(iface->transportLayer)) removeFrom(tl->interfaces, handle);
    interfaces_.erase(handle);
}

GC_ERROR Producer::ifUpdateDeviceList(IF_HANDLE handle, bool8_t* changed, uint64_t timeout) {
    Call call("IFUpdateDeviceList");
    call.handle(handle).unsignedNumber("timeout", timeout);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    const bool8_t result = iface->listed ? 0 : 1;
    iface->listed = true;
    if (changed != nullptr) *changed = result;
    call.output("changed=" + std::to_string(result));
    return call.ok();
}

GC_ERROR Producer::ifGetNumDevices(IF_HANDLE handle, uint32_t* count) {
    Call call("IFGetNumDevices");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findIf(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (count == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    call.output("1");
    return call.ok();
}

GC_ERROR Producer::ifGetDeviceId(IF_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Call call("IFGetDeviceID");
    call.handle(handle).number("index", index);
    if (id == nullptr) call.word("buffer=null");
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findIf(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (index != 0) {
        return call.fail(GC_ERR_INVALID_INDEX,
                         "device index " + std::to_string(index) + " is beyond the 1 device");
    }
    return writeString(call, deviceId, id, size);
}

GC_ERROR Producer::ifOpenDevice(IF_HANDLE handle, const char* id, DEVICE_ACCESS_FLAGS flags,
                                DEV_HANDLE* out) {
    Call call("IFOpenDevice");
    call.handle(handle).text(id).number("flags", flags);
    if (auto injected = call.begin(id)) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (id == nullptr || out == nullptr) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "IFOpenDevice: null ID or handle pointer");
    }
    if (std::string(id) != deviceId) return call.fail(GC_ERR_INVALID_ID, "no device has the ID " + quote(id));
    if (flags < DEVICE_ACCESS_NONE || flags > DEVICE_ACCESS_EXCLUSIVE) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "device access flags " + std::to_string(flags) +
                                                       " are not one of 1 to 4");
    }
    void* child = services().labels.issue(HandleKind::Device);
    Device& device = devices_[child];
    device.handle = child;
    device.parentInterface = handle;
    device.flags = flags;
    iface->devices.push_back(child);
    *out = child;
    call.outputHandle(child);
    return call.ok();
}

GC_ERROR Producer::ifGetParentTl(IF_HANDLE handle, TL_HANDLE* out) {
    Call call("IFGetParentTL");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the handle pointer is null");
    *out = iface->transportLayer;
    call.outputHandle(*out);
    return call.ok();
}

// ---- device --------------------------------------------------------------

GC_ERROR Producer::devClose(DEV_HANDLE handle) {
    Call call("DevClose");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    if (findDev(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    closeDevLocked(lock, handle);
    return call.ok();
}

void Producer::closeDevLocked(Lock& lock, void* handle) {
    Device* device = findDev(handle);
    if (device == nullptr) return;
    const std::vector<void*> children = device->streams;
    for (void* child : children) closeDsLocked(lock, child);
    device = findDev(handle);
    if (device == nullptr) return;
    const std::vector<void*> events = device->events;
    for (void* event : events) destroyEventLocked(event);
    if (device->port != nullptr) ports_.erase(device->port);
    if (Interface* iface = findIf(device->parentInterface)) removeFrom(iface->devices, handle);
    devices_.erase(handle);
}

GC_ERROR Producer::devGetPort(DEV_HANDLE handle, PORT_HANDLE* out) {
    Call call("DevGetPort");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Device* device = findDev(handle);
    if (device == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the port pointer is null");
    if (!settings_.remoteDevice) {
        return call.fail(GC_ERR_NOT_AVAILABLE, "no camera is connected to device " +
                                                   services().labels.of(handle) +
                                                   " (SIMCTI_REMOTE_DEVICE=0)");
    }
    if (device->port == nullptr) {
        device->port = services().labels.issue(HandleKind::Port);
        ports_[device->port] = handle;
    }
    *out = device->port;
    call.outputHandle(device->port);
    return call.ok();
}

GC_ERROR Producer::devGetNumDataStreams(DEV_HANDLE handle, uint32_t* count) {
    Call call("DevGetNumDataStreams");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findDev(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (count == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    call.output("1");
    return call.ok();
}

GC_ERROR Producer::devGetDataStreamId(DEV_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Call call("DevGetDataStreamID");
    call.handle(handle).number("index", index);
    if (id == nullptr) call.word("buffer=null");
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (findDev(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (index != 0) {
        return call.fail(GC_ERR_INVALID_INDEX,
                         "data stream index " + std::to_string(index) + " is beyond the 1 data stream");
    }
    return writeString(call, streamId, id, size);
}

GC_ERROR Producer::devOpenDataStream(DEV_HANDLE handle, const char* id, DS_HANDLE* out) {
    Call call("DevOpenDataStream");
    call.handle(handle).text(id);
    if (auto injected = call.begin(id)) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Device* device = findDev(handle);
    if (device == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (id == nullptr || out == nullptr) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "DevOpenDataStream: null ID or handle pointer");
    }
    if (std::string(id) != streamId) {
        return call.fail(GC_ERR_INVALID_ID, "no data stream has the ID " + quote(id));
    }
    void* child = services().labels.issue(HandleKind::DataStream);
    Stream& stream = streams_[child];
    stream.handle = child;
    stream.device = handle;
    device->streams.push_back(child);
    *out = child;
    call.outputHandle(child);
    return call.ok();
}

GC_ERROR Producer::devGetParentIf(DEV_HANDLE handle, IF_HANDLE* out) {
    Call call("DevGetParentIF");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Device* device = findDev(handle);
    if (device == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the handle pointer is null");
    *out = device->parentInterface;
    call.outputHandle(*out);
    return call.ok();
}

// ---- data stream ---------------------------------------------------------

GC_ERROR Producer::dsGetParentDev(DS_HANDLE handle, DEV_HANDLE* out) {
    Call call("DSGetParentDev");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(handle);
    if (stream == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DS", handle));
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the handle pointer is null");
    *out = stream->device;
    call.outputHandle(*out);
    return call.ok();
}

GC_ERROR Producer::dsClose(DS_HANDLE handle) {
    Call call("DSClose");
    call.handle(handle);
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    if (findDs(handle) == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, notOpen("DS", handle));
    closeDsLocked(lock, handle);
    return call.ok();
}

void Producer::waitForFillsLocked(Lock& lock, const Stream& stream) {
    const void* handle = stream.handle;
    fillFinished_.wait(lock, [&] {
        const Stream* current = findDs(handle);
        if (current == nullptr) return true;
        for (void* buffer : current->buffers) {
            if (buffers_.at(buffer).state == BufferState::Filling) return false;
        }
        return true;
    });
}

void Producer::closeDsLocked(Lock& lock, void* handle) {
    Stream* stream = findDs(handle);
    if (stream == nullptr) return;
    // Closing releases everything: acquisition stops, buffers are freed and
    // waits on its events end.
    stream->started = false;
    updateFreeRunLocked();
    waitForFillsLocked(lock, *stream);
    stream = findDs(handle);
    if (stream == nullptr) return;
    const std::vector<void*> events = stream->events;
    for (void* event : events) destroyEventLocked(event);
    for (void* buffer : stream->buffers) buffers_.erase(buffer);
    if (Device* device = findDev(stream->device)) removeFrom(device->streams, handle);
    streams_.erase(handle);
}

}  // namespace SimCti
