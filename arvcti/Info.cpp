// The standard information queries of every module, and the buffer
// information the library reads per frame.
#include <algorithm>
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"
#include "producer-common/ModulePath.h"

namespace ArvCti {
namespace {

constexpr const char* vendorName = "vantixcam";
// The GenTL access status of a device that cannot be reached.
constexpr int32_t accessStatusNoAccess = 3;

// Every information switch of this module whose commands run out ends here. The int32_t parameter
// lets the different command enums share it, and the number reaches the host in the error text.
GC_ERROR unsupported(int32_t command) {
    return fail(GC_ERR_NOT_IMPLEMENTED, "information command " + std::to_string(command) + " is not supported");
}

// Finds the module's own file by handing modulePathOf the address of a function compiled into it,
// so the path is that of the loaded library, wherever the host took it from. When no path comes
// back, the bare file name is answered instead of an empty text.
std::string producerPath() {
    const std::string path = ProducerCommon::modulePathOf(reinterpret_cast<const void*>(&unsupported));
    return path.empty() ? "arvcti.cti" : path;
}

// Only the exact GigE interface ID gives GEV. Anything else counts as USB3, so callers pass an ID
// that was listed before.
const char* tlTypeOf(const std::string& interfaceId) { return interfaceId == "GigEVision" ? "GEV" : "U3V"; }

// Reads no producer state, so it needs no lock and serves both gcGetInfo, which has no handle, and
// tlGetInfo, which checks its handle first.
GC_ERROR transportLayerInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    switch (command) {
        case TL_INFO_ID: return answerInfoText("arvcti", type, buffer, size);
        case TL_INFO_VENDOR: return answerInfoText(vendorName, type, buffer, size);
        case TL_INFO_MODEL: return answerInfoText("arvcti producer", type, buffer, size);
        // The explicit std::string makes + join text; two plain character pointers could not be
        // added.
        case TL_INFO_VERSION: return answerInfoText(std::string("1.0 (Aravis ") + ARAVIS_VERSION + ")", type, buffer, size);
        // One transport layer holds both the GigE Vision and the USB3 Vision interface, so neither
        // single type would fit.
        case TL_INFO_TLTYPE: return answerInfoText("Mixed", type, buffer, size);
        case TL_INFO_NAME: return answerInfoText("arvcti.cti", type, buffer, size);
        case TL_INFO_PATHNAME: return answerInfoText(producerPath(), type, buffer, size);
        case TL_INFO_DISPLAYNAME:
            return answerInfoText("GigE Vision and USB3 Vision producer over Aravis", type, buffer, size);
        case TL_INFO_CHAR_ENCODING: return answerInfoValue(INFO_DATATYPE_INT32, int32_t{0}, type, buffer, size);
        case TL_INFO_GENTL_VER_MAJOR: return answerInfoValue(INFO_DATATYPE_UINT32, uint32_t{1}, type, buffer, size);
        case TL_INFO_GENTL_VER_MINOR: return answerInfoValue(INFO_DATATYPE_UINT32, uint32_t{5}, type, buffer, size);
        default: return unsupported(command);
    }
}

// Answers from the ID alone. Both callers have checked it, one against the listed interfaces and
// one by the open handle, so an ID that is not the GigE one is taken as USB3 Vision without an
// error.
GC_ERROR interfaceInfo(const std::string& id, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                       size_t* size) {
    switch (command) {
        case INTERFACE_INFO_ID: return answerInfoText(id, type, buffer, size);
        case INTERFACE_INFO_DISPLAYNAME:
            return answerInfoText(id == "GigEVision" ? "GigE Vision" : "USB3 Vision", type, buffer, size);
        case INTERFACE_INFO_TLTYPE: return answerInfoText(tlTypeOf(id), type, buffer, size);
        default: return unsupported(command);
    }
}

// What is known of a device: the discovery's entry, or the camera itself.
struct DeviceFacts {
    // The order of these fields matters: ifGetDeviceInfo fills the struct by position, so a text
    // moved or inserted here would silently land in its neighbour.
    std::string id, vendor, model, serial, version, tlType, userName;
    // Decides two answers in deviceInfo: whether an empty text is a valid answer or not yet known,
    // and which access status is told.
    bool open = false;
};

// Turns facts already gathered into an answer and never touches the camera or a lock. The caller
// chooses where the facts come from.
GC_ERROR deviceInfo(const DeviceFacts& facts, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                    size_t* size) {
    // Tells an empty value from an unknown one. With an empty vendor, a device that is not open
    // gives GC_ERR_NOT_AVAILABLE, while an open one gives an empty text and success, since the
    // camera itself has been the source.
    auto known = [&](const std::string& value, const char* what) {
        if (!value.empty() || facts.open) return answerInfoText(value, type, buffer, size);
        return fail(GC_ERR_NOT_AVAILABLE, std::string("the ") + what + " of a device opened by address is known once it is open");
    };
    switch (command) {
        case DEVICE_INFO_ID: return answerInfoText(facts.id, type, buffer, size);
        case DEVICE_INFO_VENDOR: return known(facts.vendor, "vendor");
        case DEVICE_INFO_MODEL: return known(facts.model, "model");
        case DEVICE_INFO_TLTYPE: return answerInfoText(facts.tlType, type, buffer, size);
        case DEVICE_INFO_DISPLAYNAME: {
            // Vendor "V1", model "M2" and serial "42" give "V1 M2 (42)". With vendor and model
            // both empty the ID stands in, so a device "cam7" known only by its ID is shown as
            // "cam7".
            std::string name = facts.vendor.empty() && facts.model.empty() ? facts.id : facts.vendor + " " + facts.model;
            if (!facts.serial.empty()) name += " (" + facts.serial + ")";
            return answerInfoText(name, type, buffer, size);
        }
        // Knows only open or not open. Both callers answer the status of a lost camera themselves
        // before they come here.
        case DEVICE_INFO_ACCESS_STATUS:
            return answerInfoValue(INFO_DATATYPE_INT32,
                                   int32_t{facts.open ? DEVICE_ACCESS_STATUS_OPEN_READWRITE : DEVICE_ACCESS_STATUS_READWRITE},
                                   type, buffer, size);
        // Does not go through `known`: facts built from a list entry carry no user name, and that
        // is answered as an empty text with success.
        case DEVICE_INFO_USER_DEFINED_NAME: return answerInfoText(facts.userName, type, buffer, size);
        case DEVICE_INFO_SERIAL_NUMBER: return known(facts.serial, "serial number");
        case DEVICE_INFO_VERSION: return known(facts.version, "version");
        case DEVICE_INFO_TIMESTAMP_FREQUENCY:  // Aravis gives buffer timestamps in nanoseconds
            // One tick is one nanosecond, so a difference of 2000000 between two timestamps is 2
            // ms.
            return answerInfoValue(INFO_DATATYPE_UINT64, uint64_t{1000000000}, type, buffer, size);
        default: return unsupported(command);
    }
}

// readCameraText returns something true when it fails. The value is then cleared, so a feature the
// camera lacks looks the same as an empty one, and a failed read never fails the whole query.
std::string cameraText(ArvDevice* camera, const char* name) {
    std::string value;
    if (readCameraText(camera, name, value)) value.clear();
    return value;
}

// Asks the camera for every text, whichever one the host wanted: five reads, or six when the
// serial number is empty. The caller must hold the device's `aravis` lock and have seen that the
// device is neither closed nor lost, or these reads could wait on a camera that is gone.
DeviceFacts factsOfCamera(const Device& device) {
    DeviceFacts facts;
    facts.id = device.id;
    facts.open = true;
    facts.tlType = device.isGigE ? "GEV" : "U3V";
    facts.vendor = cameraText(device.camera, "DeviceVendorName");
    facts.model = cameraText(device.camera, "DeviceModelName");
    facts.serial = cameraText(device.camera, "DeviceSerialNumber");
    if (facts.serial.empty()) facts.serial = cameraText(device.camera, "DeviceID");  // older GigE cameras
    facts.version = cameraText(device.camera, "DeviceVersion");
    facts.userName = cameraText(device.camera, "DeviceUserID");
    return facts;
}

}  // namespace

// Needs no handle and does not look at the init count, as the answers depend on no open object.
GC_ERROR Producer::gcGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return transportLayerInfo(command, type, buffer, size);
}

GC_ERROR Producer::tlGetInfo(TL_HANDLE handle, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex_);
    if (findTl(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, "TL handle " + handleText(handle) + " is not open");
    return transportLayerInfo(command, type, buffer, size);
}

GC_ERROR Producer::tlGetInterfaceInfo(TL_HANDLE handle, const char* id, INTERFACE_INFO_CMD command,
                                      INFO_DATATYPE* type, void* buffer, size_t* size) {
    Lock lock(mutex_);
    if (findTl(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, "TL handle " + handleText(handle) + " is not open");
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    // The interface need not be open, only be in the list of the latest update.
    if (id == nullptr || std::find(interfaceIds_.begin(), interfaceIds_.end(), id) == interfaceIds_.end()) {
        return fail(GC_ERR_INVALID_ID, std::string("no listed interface has the ID \"") + (id ? id : "(null)") + "\"");
    }
    return interfaceInfo(id, command, type, buffer, size);
}

// The ID comes from the open interface and is not looked up in the list again, so the handle keeps
// answering after a later update has dropped that interface.
GC_ERROR Producer::ifGetInfo(IF_HANDLE handle, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                             size_t* size) {
    Lock lock(mutex_);
    const Interface* iface = findIf(handle);
    if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, "IF handle " + handleText(handle) + " is not open");
    return interfaceInfo(iface->id, command, type, buffer, size);
}

// Answers from the device's first open stream. A null device, a closed one and one without streams
// all get the same GC_ERR_NOT_AVAILABLE. The pointer is a plain one: the caller's shared_ptr keeps
// the device alive during the call.
GC_ERROR Producer::streamCountInfo(Device* device, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                   size_t* size) {
    const char* const none = "the device has no open data stream";
    if (device == nullptr) return fail(GC_ERR_NOT_AVAILABLE, none);
    Lock aravis(device->aravis);  // for Aravis's own count
    Stream* stream = nullptr;
    StreamCounts counts;
    {
        // The producer's lock is taken inside the device's `aravis` lock, as in devGetInfo. Code
        // that took them the other way round could deadlock with this. The counters are copied
        // here so that mutex_ is free again before lostFrames is called.
        Lock lock(mutex_);
        if (!device->closed && !device->streams.empty()) stream = device->streams.front();
        if (stream != nullptr) counts = stream->counts;
    }
    if (stream == nullptr) return fail(GC_ERR_NOT_AVAILABLE, none);
    uint64_t value = 0;
    switch (command) {
        case DEVICE_INFO_CORVANE_STREAM_STARTED: value = counts.started; break;
        case DEVICE_INFO_CORVANE_STREAM_DELIVERED: value = counts.delivered; break;
        case DEVICE_INFO_CORVANE_STREAM_UNDERRUN: value = lostFrames(*stream); break;
        // The caller lets only the range from STARTED to INCOMPLETE through, so what is left here
        // is the incomplete count.
        default: value = counts.incomplete; break;
    }
    return answerInfoValue(INFO_DATATYPE_UINT64, value, type, buffer, size);
}

// Answers for a listed device, open or not. Entry and open device are looked up under mutex_ and
// copied out; the camera is asked only after that lock is released, and only if the list does not
// know its identity.
GC_ERROR Producer::ifGetDeviceInfo(IF_HANDLE handle, const char* id, DEVICE_INFO_CMD command, INFO_DATATYPE* type,
                                   void* buffer, size_t* size) {
    std::shared_ptr<Device> open;
    DeviceFacts facts;
    {
        Lock lock(mutex_);
        const Interface* iface = findIf(handle);
        if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, "IF handle " + handleText(handle) + " is not open");
        const DeviceEntry* entry = nullptr;
        for (const DeviceEntry& each : iface->devices) {
            // A null ID matches no entry and so ends in the invalid ID error below.
            if (id != nullptr && each.id == id) entry = &each;
        }
        if (entry == nullptr) {
            return fail(GC_ERR_INVALID_ID, std::string("no device listed on ") + iface->id + " has the ID \"" +
                                               (id ? id : "(null)") + "\"");
        }
        // Filled by position in the order of DeviceFacts. It must be a copy, since `entry` points
        // into a list that ifUpdateDeviceList replaces as soon as mutex_ is free.
        facts = {entry->id, entry->vendor, entry->model, entry->serial, entry->version, tlTypeOf(iface->id), "", false};
        // Searches the open devices of the whole producer, not just this interface's. The
        // shared_ptr keeps the device alive once the lock is gone, even if another thread closes
        // it.
        for (const auto& [key, device] : devices_) {
            if (device->id == entry->id) open = device;
        }
    }
    // Relies on the four stream count commands having consecutive values. A device that is not
    // open is passed on as null and refused there.
    if (command >= DEVICE_INFO_CORVANE_STREAM_STARTED && command <= DEVICE_INFO_CORVANE_STREAM_INCOMPLETE) {
        return streamCountInfo(open.get(), command, type, buffer, size);
    }
    // An empty vendor means that the list holds no identity. A device whose vendor is known is
    // answered from the list, without waiting for its lock or its camera.
    if (open != nullptr && facts.vendor.empty()) {
        Lock aravis(open->aravis);
        // Checked under the lock, because the device may have been closed or lost while this
        // thread waited for it. The facts of the list then stay in use.
        if (!open->closed && !open->lost.load()) facts = factsOfCamera(*open);
    }
    // Must come before deviceInfo, which would report a lost but still open device as open for
    // reading and writing.
    if (open != nullptr && open->lost.load() && command == DEVICE_INFO_ACCESS_STATUS) {
        return answerInfoValue(INFO_DATATYPE_INT32, accessStatusNoAccess, type, buffer, size);
    }
    // From here an empty text of an open device is answered as it is instead of being refused as
    // not yet known.
    facts.open = open != nullptr;
    return deviceInfo(facts, command, type, buffer, size);
}

// Asks the camera itself, unlike ifGetDeviceInfo, which prefers the list. mutex_ is held just long
// enough to get a shared reference; the slow reads run under the device's own lock, so other
// devices are not held up.
GC_ERROR Producer::devGetInfo(DEV_HANDLE handle, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                              size_t* size) {
    std::shared_ptr<Device> device;
    {
        Lock lock(mutex_);
        device = sharedDevice(static_cast<Device*>(handle));
        if (device == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DEV handle " + handleText(handle) + " is not open");
    }
    Lock aravis(device->aravis);
    // A second check, since a close may have finished between the lookup and getting this lock.
    // The shared_ptr keeps the memory valid but not the camera.
    if (device->closed) return fail(GC_ERR_INVALID_HANDLE, "DEV handle " + handleText(handle) + " is not open");
    if (device->lost.load()) {
        // Said without asking the camera, which would wait out Aravis's retries.
        switch (command) {
            case DEVICE_INFO_ID: return answerInfoText(device->id, type, buffer, size);
            case DEVICE_INFO_TLTYPE: return answerInfoText(device->isGigE ? "GEV" : "U3V", type, buffer, size);
            case DEVICE_INFO_ACCESS_STATUS:
                return answerInfoValue(INFO_DATATYPE_INT32, accessStatusNoAccess, type, buffer, size);
            default: {
                // lostMessage is called with mutex_ held, taken inside the device lock as in
                // streamCountInfo.
                Lock lock(mutex_);
                const std::string message = lostMessage(*device);
                return fail(GC_ERR_IO, message);
            }
        }
    }
    return deviceInfo(factsOfCamera(*device), command, type, buffer, size);
}

// Takes one of three ways by what the answer needs: the payload size asks the camera, the underrun
// count needs the device lock, and all else reads the producer's own records under mutex_ alone,
// so it does not wait behind a slow camera access.
GC_ERROR Producer::dsGetInfo(DS_HANDLE handle, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                             size_t* size) {
    if (command == STREAM_INFO_PAYLOAD_SIZE) {
        LockedStream locked = lockStream(handle);
        if (locked.result != GC_ERR_SUCCESS) return locked.result;
        // Tested before the read, so that a camera found to be gone gives its failure here instead
        // of a read being tried.
        if (auto gone = reachCamera(*locked.device)) return fail(gone->code, gone->message);
        int64_t payload = 0;
        if (auto failure = readCameraInteger(locked.device->camera, "PayloadSize", payload)) {
            return fail(failure->code, failure->message);
        }
        return answerInfoValue(INFO_DATATYPE_SIZET, static_cast<size_t>(payload), type, buffer, size);
    }
    if (command == STREAM_INFO_NUM_UNDERRUN) {
        // Aravis's own count is read with the device lock.
        LockedStream locked = lockStream(handle);
        if (locked.result != GC_ERR_SUCCESS) return locked.result;
        return answerInfoValue(INFO_DATATYPE_UINT64, lostFrames(*locked.stream), type, buffer, size);
    }
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    size_t awaiting = 0;
    size_t queued = 0;
    // Each comparison adds 0 or 1: buffers in the states Output, Queued, Output make 2.
    for (const auto& each : stream->buffers) awaiting += each->state == BufferState::Output;
    // Taken from the input queue's length, not from the buffer states counted above.
    queued = stream->input.size();
    switch (command) {
        case STREAM_INFO_ID: return answerInfoText("Stream0", type, buffer, size);
        case STREAM_INFO_NUM_DELIVERED:
            return answerInfoValue(INFO_DATATYPE_UINT64, stream->counts.delivered, type, buffer, size);
        case STREAM_INFO_CORVANE_NUM_INCOMPLETE:
            return answerInfoValue(INFO_DATATYPE_UINT64, stream->counts.incomplete, type, buffer, size);
        case STREAM_INFO_NUM_ANNOUNCED:
            return answerInfoValue(INFO_DATATYPE_SIZET, stream->buffers.size(), type, buffer, size);
        case STREAM_INFO_NUM_QUEUED: return answerInfoValue(INFO_DATATYPE_SIZET, queued, type, buffer, size);
        case STREAM_INFO_NUM_AWAIT_DELIVERY: return answerInfoValue(INFO_DATATYPE_SIZET, awaiting, type, buffer, size);
        case STREAM_INFO_NUM_STARTED:
            return answerInfoValue(INFO_DATATYPE_UINT64, stream->counts.started, type, buffer, size);
        case STREAM_INFO_IS_GRABBING:
            return answerInfoValue(INFO_DATATYPE_BOOL8, bool8_t{stream->started}, type, buffer, size);
        // Tells the host to take the buffer size from STREAM_INFO_PAYLOAD_SIZE, which is answered
        // at the top from the camera's PayloadSize.
        case STREAM_INFO_DEFINES_PAYLOADSIZE: return answerInfoValue(INFO_DATATYPE_BOOL8, bool8_t{1}, type, buffer, size);
        case STREAM_INFO_TLTYPE:
            return answerInfoText(stream->device->isGigE ? "GEV" : "U3V", type, buffer, size);
        case STREAM_INFO_NUM_CHUNKS_MAX: return answerInfoValue(INFO_DATATYPE_SIZET, size_t{0}, type, buffer, size);
        case STREAM_INFO_BUF_ANNOUNCE_MIN: return answerInfoValue(INFO_DATATYPE_SIZET, size_t{1}, type, buffer, size);
        // An alignment of 1 leaves the host free to announce memory at any address.
        case STREAM_INFO_BUF_ALIGNMENT: return answerInfoValue(INFO_DATATYPE_SIZET, size_t{1}, type, buffer, size);
        default: return unsupported(command);
    }
}

// Answers from what was recorded in the Buffer, under mutex_ alone. Neither the camera nor Aravis
// is asked, which keeps these calls short when a host makes several for each frame.
GC_ERROR Producer::dsGetBufferInfo(DS_HANDLE handle, BUFFER_HANDLE bufferHandle, BUFFER_INFO_CMD command,
                                   INFO_DATATYPE* type, void* value, size_t* size) {
    Lock lock(mutex_);
    const Stream* stream = findDs(handle);
    if (stream == nullptr) return fail(GC_ERR_INVALID_HANDLE, "DS handle " + handleText(handle) + " is not open");
    // Looks only among the buffers of this stream, so a buffer announced on another one is
    // refused.
    const Buffer* buffer = findBuffer(*stream, bufferHandle);
    if (buffer == nullptr) {
        return fail(GC_ERR_INVALID_HANDLE, "buffer handle " + handleText(bufferHandle) + " is not announced on this stream");
    }
    const bool8_t queued = buffer->state == BufferState::Queued;
    const bool8_t acquiring = 0;  // Aravis does not tell which of the queued buffers it is filling
    switch (command) {
        case BUFFER_INFO_BASE: return answerInfoValue(INFO_DATATYPE_PTR, static_cast<void*>(buffer->memory), type, value, size);
        case BUFFER_INFO_SIZE: return answerInfoValue(INFO_DATATYPE_SIZET, buffer->size, type, value, size);
        case BUFFER_INFO_USER_PTR: return answerInfoValue(INFO_DATATYPE_PTR, buffer->userPointer, type, value, size);
        case BUFFER_INFO_TIMESTAMP: return answerInfoValue(INFO_DATATYPE_UINT64, buffer->timestampNs, type, value, size);
        case BUFFER_INFO_NEW_DATA: return answerInfoValue(INFO_DATATYPE_BOOL8, bool8_t{buffer->newData}, type, value, size);
        case BUFFER_INFO_IS_QUEUED: return answerInfoValue(INFO_DATATYPE_BOOL8, queued, type, value, size);
        case BUFFER_INFO_IS_ACQUIRING: return answerInfoValue(INFO_DATATYPE_BOOL8, acquiring, type, value, size);
        case BUFFER_INFO_IS_INCOMPLETE:
            return answerInfoValue(INFO_DATATYPE_BOOL8, bool8_t{buffer->incomplete}, type, value, size);
        case BUFFER_INFO_TLTYPE: return answerInfoText(stream->device->isGigE ? "GEV" : "U3V", type, value, size);
        case BUFFER_INFO_SIZE_FILLED: return answerInfoValue(INFO_DATATYPE_SIZET, buffer->filled, type, value, size);
        case BUFFER_INFO_WIDTH: return answerInfoValue(INFO_DATATYPE_SIZET, buffer->width, type, value, size);
        case BUFFER_INFO_HEIGHT: return answerInfoValue(INFO_DATATYPE_SIZET, buffer->height, type, value, size);
        case BUFFER_INFO_FRAMEID: return answerInfoValue(INFO_DATATYPE_UINT64, buffer->frameId, type, value, size);
        case BUFFER_INFO_PIXELFORMAT: return answerInfoValue(INFO_DATATYPE_UINT64, buffer->pixelFormat, type, value, size);
        case BUFFER_INFO_EVENT_TIMESTAMP: return answerInfoValue(INFO_DATATYPE_UINT64, buffer->eventTimeUs, type, value, size);
        // Commands not handled here are left to the standard buffer answers, where the other
        // queries of this module would refuse them.
        default: return standardBufferInfo(*buffer, command, type, value, size);
    }
}

}  // namespace ArvCti
