// Open devices, their ports and their data streams.
#include <algorithm>
#include <cstdlib>

#include "arvcti/Answers.h"
#include "arvcti/Producer.h"

namespace ArvCti {
namespace {

// Hands out a device's port, parent and single data stream, and takes streams and devices down
// again. Handles are the addresses of the objects themselves, so the entry points look them up
// under mutex_ before using them. Closing also holds the device's aravis lock, which is taken
// before mutex_ and not while holding it. A device closes its streams first, then leaves the
// producer's tables, and gives up its camera last.
constexpr const char* streamId = "Stream0";

}  // namespace

// Devices

void Producer::closeDevice(const std::shared_ptr<Device>& device) {
    // A second close of the same device waits here, then finds closed set and returns, so nothing
    // is torn down twice.
    Lock aravis(device->aravis);
    if (device->closed) return;
    std::vector<Stream*> streams;
    {
        Lock lock(mutex_);
        // A copy, because closeStream removes each stream from device->streams. mutex_ is released
        // before the loop since closeStream locks it itself.
        streams = device->streams;
    }
    for (Stream* stream : streams) closeStream(stream);
    // Must run while the device is still in devices_, where cameraLost searches for it. A camera
    // found lost here is then torn down by releaseCamera on a separate thread instead of holding
    // up this call.
    checkCamera(*device);
    {
        Lock lock(mutex_);
        for (Event* event : std::vector<Event*>(device->events)) destroyEventLocked(event);
        ports_.erase(&device->port);
        auto& siblings = device->parent->open;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), device.get()), siblings.end());
        device->closed = true;
        devices_.erase(device.get());
    }
    // Runs outside mutex_, which the camera's loss callbacks take in cameraLost. The device has
    // left devices_ by now, and the caller's shared pointer keeps it alive.
    releaseCamera(*device);
}

GC_ERROR Producer::devClose(DEV_HANDLE handle) {
    std::shared_ptr<Device> device;
    {
        Lock lock(mutex_);
        device = sharedDevice(static_cast<Device*>(handle));
        if (device == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    }
    closeDevice(device);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::devGetPort(DEV_HANDLE handle, PORT_HANDLE* out) {
    Lock lock(mutex_);
    Device* device = findDev(handle);
    if (device == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the port handle pointer is null");
    *out = &device->port;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::devGetParentIf(DEV_HANDLE handle, IF_HANDLE* out) {
    Lock lock(mutex_);
    const Device* device = findDev(handle);
    if (device == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the interface handle pointer is null");
    *out = device->parent;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::devGetNumDataStreams(DEV_HANDLE handle, uint32_t* count) {
    Lock lock(mutex_);
    if (findDev(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::devGetDataStreamId(DEV_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Lock lock(mutex_);
    if (findDev(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (index != 0) return fail(GC_ERR_INVALID_INDEX, "stream index " + std::to_string(index) + " is beyond the 1 offered");
    return answerText(streamId, id, size);
}

GC_ERROR Producer::devOpenDataStream(DEV_HANDLE handle, const char* id, DS_HANDLE* out) {
    Lock lock(mutex_);
    Device* device = findDev(handle);
    if (device == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DEV", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the stream handle pointer is null");
    if (id == nullptr || std::string(id) != streamId) {
        return fail(GC_ERR_INVALID_ID, std::string("the device has no stream \"") + (id ? id : "(null)") + "\"");
    }
    if (!device->streams.empty()) return fail(GC_ERR_RESOURCE_IN_USE, "the data stream is already open");
    auto stream = std::make_unique<Stream>();
    stream->device = device;
    device->streams.push_back(stream.get());
    *out = stream.get();
    // The key is read before the pointer is moved from, as the move itself happens inside emplace.
    // From here streams_ owns the stream, and device->streams only refers to it.
    streams_.emplace(stream.get(), std::move(stream));
    return GC_ERR_SUCCESS;
}

// Data streams

Producer::LockedStream Producer::lockStream(const void* handle) {
    LockedStream locked;
    {
        Lock lock(mutex_);
        Stream* stream = findDs(handle);
        if (stream == nullptr) {
            locked.result = fail(GC_ERR_INVALID_HANDLE, notOpen("DS", handle));
            return locked;
        }
        locked.device = sharedDevice(stream->device);
    }
    // mutex_ is released before this wait. closeDevice takes mutex_ while holding the aravis lock,
    // so waiting here with mutex_ held could deadlock.
    locked.lock = Lock(locked.device->aravis);
    Lock lock(mutex_);
    // The stream or its device may have been closed while this call waited for the aravis lock, so
    // the handle is looked up again.
    locked.stream = locked.device->closed ? nullptr : findDs(handle);
    if (locked.stream == nullptr) locked.result = fail(GC_ERR_INVALID_HANDLE, notOpen("DS", handle));
    return locked;
}

// The caller holds the device's aravis lock but not mutex_, which is locked here only after
// acquisition has stopped and the receiver is dropped.
void Producer::closeStream(Stream* stream) {
    checkCamera(*stream->device);
    stopAcquisition(*stream);
    dropReceiver(*stream);
    Lock lock(mutex_);
    // Iterates over a copy because destroyEventLocked erases from stream->events. It finds that
    // list through streams_, so the stream is erased only afterwards.
    for (Event* event : std::vector<Event*>(stream->events)) destroyEventLocked(event);
    for (const auto& buffer : stream->buffers) {
        g_object_unref(buffer->wrap);
        // Only memory marked as owned is freed; other buffers lose just their Aravis wrapper.
        if (buffer->ownsMemory) std::free(buffer->memory);
    }
    auto& siblings = stream->device->streams;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), stream), siblings.end());
    streams_.erase(stream);
}

GC_ERROR Producer::dsClose(DS_HANDLE handle) {
    LockedStream locked = lockStream(handle);
    if (locked.result != GC_ERR_SUCCESS) return locked.result;
    closeStream(locked.stream);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::dsGetParentDev(DS_HANDLE handle, DEV_HANDLE* out) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("DS", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the device handle pointer is null");
    *out = stream->device;
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
