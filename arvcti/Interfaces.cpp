// The transport layer and its interfaces, one per Aravis transport: their
// lists (discovery, or the one device of ARVCTI_DEVICE) and device opening.
#include <arpa/inet.h>

#include <algorithm>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"

namespace ArvCti {
namespace {

// Both texts are the IDs a host sees and passes back. The information queries compare with the
// GigE one as a literal of their own, so a change here must be made there too, or GigE devices
// would be reported as USB3.
constexpr const char* gigEInterfaceId = "GigEVision";
constexpr const char* usbInterfaceId = "USB3Vision";

// inet_pton returns 1 only for a complete dotted address of four numbers. A host name, a device ID
// or an address of three numbers gives 0, and the text is then treated as a device ID.
bool isIpv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Any other ID means USB3. The instances belong to Aravis, one for each transport, and are not
// released here.
ArvInterface* aravisInterface(const std::string& id) {
    return id == gigEInterfaceId ? arv_gv_interface_get_instance() : arv_uv_interface_get_instance();
}

// Aravis's list of one interface, after a fresh discovery on it.
std::vector<DeviceEntry> discover(ArvInterface* iface) {
    // Must come before the count and the texts are read, which describe the list of the latest
    // update. Both callers hold discovery_, so no second discovery changes that list while it is
    // copied.
    arv_interface_update_device_list(iface);
    std::vector<DeviceEntry> found;
    // Aravis may give null for a text it does not know, and a std::string must not be built from
    // null.
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    for (unsigned int i = 0; i < arv_interface_get_n_devices(iface); ++i) {
        found.push_back({text(arv_interface_get_device_id(iface, i)), text(arv_interface_get_device_vendor(iface, i)),
                         text(arv_interface_get_device_model(iface, i)),
                         text(arv_interface_get_device_serial_nbr(iface, i)),
                         text(arv_interface_get_device_address(iface, i)), ""});
    }
    return found;
}

// A camera named by its address, without discovery: its identity comes
// from its bootstrap registers, read directly (no control taken, each read
// bounded), so that it is known before the camera is opened. A camera that
// does not answer keeps only its address.
DeviceEntry identityAt(const std::string& address) {
    // The address serves both as the ID and as the address, so a host opens the camera by the same
    // text as in ARVCTI_DEVICE.
    DeviceEntry entry{address, "", "", "", address, ""};
    GvcpReader reader(address);
    // Two attempts of 200 ms bound each field to about 400 ms. A failed read becomes an empty
    // text.
    auto field = [&reader](uint32_t where, uint32_t length) {
        return reader.readText(where, length, 2, 200).value_or("");
    };
    entry.vendor = field(manufacturerRegister, 32);
    // A silent camera would cost the same wait for each further field: stopping here takes about
    // 400 ms instead of 1600 ms for all four.
    if (entry.vendor.empty()) return entry;
    entry.model = field(modelRegister, 32);
    entry.version = field(versionRegister, 32);
    entry.serial = field(serialRegister, 16);
    return entry;
}

}  // namespace

// Transport layer

GC_ERROR Producer::tlOpen(TL_HANDLE* out) {
    // The address of the new object is both the handle and its key in transportLayers_, which owns
    // it. A lookup in that map is what later tells whether a handle is open.
    Lock lock(mutex_);
    if (initCount_ == 0) return fail(GC_ERR_NOT_INITIALIZED, "TLOpen before GCInitLib");
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the TL handle pointer is null");
    auto tl = std::make_unique<TransportLayer>();
    *out = tl.get();
    transportLayers_.emplace(tl.get(), std::move(tl));
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::tlClose(TL_HANDLE handle) {
    std::vector<Interface*> open;
    {
        Lock lock(mutex_);
        TransportLayer* tl = findTl(handle);
        if (tl == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
        // A copy, because closeInterface takes mutex_ itself and removes each interface from
        // tl->open, which would upset a loop over that list.
        open = tl->open;
    }
    for (Interface* iface : open) closeInterface(iface);
    Lock lock(mutex_);
    // Comes last, since every interface still reaches its parent while it closes.
    transportLayers_.erase(handle);
    return GC_ERR_SUCCESS;
}

// Settles the list without mutex_, as a discovery may take long, and stores it only at the end. On
// failure the former list stays as it was.
GC_ERROR Producer::tlUpdateInterfaceList(TL_HANDLE handle, bool8_t* changed) {
    std::optional<std::string> onlyDevice;
    {
        Lock lock(mutex_);
        if (findTl(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
        onlyDevice = onlyDevice_;
    }
    std::vector<std::string> ids;
    if (!onlyDevice) {
        ids = {gigEInterfaceId, usbInterfaceId};
    } else if (isIpv4Address(*onlyDevice)) {
        // An address is a GigE Vision camera, opened without discovery.
        ids = {gigEInterfaceId};
    } else {
        // An ID: the interface whose discovery finds it.
        Lock discovery(discovery_);
        for (const char* id : {gigEInterfaceId, usbInterfaceId}) {
            for (const DeviceEntry& entry : discover(aravisInterface(id))) {
                // Both interfaces are searched in full, but the first match is kept: an ID found
                // on both counts as GigE Vision.
                if (entry.id == *onlyDevice && ids.empty()) ids = {id};
            }
        }
        if (ids.empty()) {
            return fail(GC_ERR_NOT_AVAILABLE, "ARVCTI_DEVICE=" + *onlyDevice +
                                                  ": no GigE Vision or USB3 Vision device has this ID or address");
        }
    }
    Lock lock(mutex_);
    // Looked up again, because the handle may have been closed while no lock was held.
    TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    // Compared before the new list is stored. The first update through a handle always reports a
    // change; a second one with the same IDs in the same order does not.
    if (changed != nullptr) *changed = !tl->listed || ids != interfaceIds_;
    tl->listed = true;
    interfaceIds_ = ids;
    return GC_ERR_SUCCESS;
}

// The list of IDs is shared by all transport layer handles, but `listed` is kept for each. A
// handle that has not been updated itself reports 0, even if another one has filled the list.
GC_ERROR Producer::tlGetNumInterfaces(TL_HANDLE handle, uint32_t* count) {
    Lock lock(mutex_);
    const TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = tl->listed ? static_cast<uint32_t>(interfaceIds_.size()) : 0;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::tlGetInterfaceId(TL_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Lock lock(mutex_);
    const TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (!tl->listed || index >= interfaceIds_.size()) {
        return fail(GC_ERR_INVALID_INDEX, "interface index " + std::to_string(index) + " is beyond the " +
                                              std::to_string(tl->listed ? interfaceIds_.size() : 0) + " listed");
    }
    return answerText(interfaceIds_[index], id, size);
}

// Each call makes a new Interface with its own handle and its own, still empty, device list, even
// when this ID is already open.
GC_ERROR Producer::tlOpenInterface(TL_HANDLE handle, const char* id, IF_HANDLE* out) {
    Lock lock(mutex_);
    TransportLayer* tl = findTl(handle);
    if (tl == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("TL", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the interface handle pointer is null");
    if (id == nullptr || std::find(interfaceIds_.begin(), interfaceIds_.end(), id) == interfaceIds_.end()) {
        return fail(GC_ERR_INVALID_ID, std::string("no listed interface has the ID \"") + (id ? id : "(null)") + "\"");
    }
    auto iface = std::make_unique<Interface>();
    // A plain pointer that stays valid because tlClose closes the interfaces before it destroys
    // their parent. interfaces_ owns the object; tl->open only refers to it.
    iface->parent = tl;
    iface->id = id;
    tl->open.push_back(iface.get());
    *out = iface.get();
    interfaces_.emplace(iface.get(), std::move(iface));
    return GC_ERR_SUCCESS;
}

// Interfaces

void Producer::closeInterface(const void* handle) {
    std::vector<std::shared_ptr<Device>> open;
    {
        Lock lock(mutex_);
        Interface* iface = findIf(handle);
        if (iface == nullptr) return;
        // The shared references keep the devices alive while they are closed without mutex_.
        for (Device* device : iface->open) open.push_back(sharedDevice(device));
    }
    for (const auto& device : open) closeDevice(device);
    Lock lock(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) return;
    auto& siblings = iface->parent->open;
    // Must happen before the erase below, which destroys the object `iface` points to.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), iface), siblings.end());
    interfaces_.erase(handle);
}

GC_ERROR Producer::ifClose(IF_HANDLE handle) {
    {
        Lock lock(mutex_);
        // Checked only to report a bad handle, since closeInterface says nothing about one.
        if (findIf(handle) == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    }
    closeInterface(handle);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::ifGetParentTl(IF_HANDLE handle, TL_HANDLE* out) {
    Lock lock(mutex_);
    const Interface* iface = findIf(handle);
    if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the TL handle pointer is null");
    *out = iface->parent;
    return GC_ERR_SUCCESS;
}

// Works like tlUpdateInterfaceList: copy the settings under mutex_, search without it, then look
// the handle up again and store. A device that is not found leaves an empty list and still
// succeeds.
GC_ERROR Producer::ifUpdateDeviceList(IF_HANDLE handle, bool8_t* changed) {
    std::string interfaceId;
    std::optional<std::string> onlyDevice;
    {
        Lock lock(mutex_);
        const Interface* iface = findIf(handle);
        if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
        interfaceId = iface->id;
        onlyDevice = onlyDevice_;
    }
    std::vector<DeviceEntry> found;
    if (onlyDevice && isIpv4Address(*onlyDevice)) {
        found.push_back(identityAt(*onlyDevice));
    } else {
        Lock discovery(discovery_);
        found = discover(aravisInterface(interfaceId));
        if (onlyDevice) {
            std::erase_if(found, [&onlyDevice](const DeviceEntry& entry) { return entry.id != *onlyDevice; });
        }
    }
    Lock lock(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    bool same = iface->listed && found.size() == iface->devices.size();
    // Compares only IDs, in order: A, B followed by B, A is a change, while a new vendor text for
    // the same ID is not.
    for (size_t i = 0; same && i < found.size(); ++i) same = found[i].id == iface->devices[i].id;
    if (changed != nullptr) *changed = !same;
    // Replaces the whole list, so pointers to its entries must not outlive mutex_. Open devices
    // are kept apart and are not affected.
    iface->devices = std::move(found);
    iface->listed = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::ifGetNumDevices(IF_HANDLE handle, uint32_t* count) {
    Lock lock(mutex_);
    const Interface* iface = findIf(handle);
    if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = static_cast<uint32_t>(iface->devices.size());
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::ifGetDeviceId(IF_HANDLE handle, uint32_t index, char* id, size_t* size) {
    Lock lock(mutex_);
    const Interface* iface = findIf(handle);
    if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
    if (index >= iface->devices.size()) {
        return fail(GC_ERR_INVALID_INDEX, "device index " + std::to_string(index) + " is beyond the " +
                                              std::to_string(iface->devices.size()) + " listed on " + iface->id);
    }
    return answerText(iface->devices[index].id, id, size);
}

// Runs in three steps: check and reserve the ID under mutex_, open the camera without it, then
// take it again to publish the device. Nothing is visible to other calls before the last step.
GC_ERROR Producer::ifOpenDevice(IF_HANDLE handle, const char* id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* out) {
    std::string interfaceId;
    {
        Lock lock(mutex_);
        Interface* iface = findIf(handle);
        if (iface == nullptr) return fail(GC_ERR_INVALID_HANDLE, notOpen("IF", handle));
        if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the device handle pointer is null");
        if (flags < DEVICE_ACCESS_READONLY || flags > DEVICE_ACCESS_EXCLUSIVE) {
            return fail(GC_ERR_INVALID_PARAMETER, "access flags " + std::to_string(flags) + " are not supported");
        }
        const bool listed = id != nullptr && std::any_of(iface->devices.begin(), iface->devices.end(),
                                                         [id](const DeviceEntry& entry) { return entry.id == id; });
        if (!listed) {
            return fail(GC_ERR_INVALID_ID, std::string("no device listed on ") + iface->id + " has the ID \"" +
                                               (id ? id : "(null)") + "\"");
        }
        // opening_ holds the IDs of opens still under way and devices_ those that finished. Both
        // cover the whole producer, so another interface handle cannot open the same device twice.
        const bool open = opening_.count(id) > 0 ||
                          std::any_of(devices_.begin(), devices_.end(),
                                      [id](const auto& entry) { return entry.second->id == id; });
        if (open) return fail(GC_ERR_RESOURCE_IN_USE, std::string("device \"") + id + "\" is already open");
        // Held until this open ends, so a second open of the same device
        // meanwhile is refused.
        opening_.insert(id);
        interfaceId = iface->id;
    }
    // The reservation below refers to this string, so it must be declared first and thus be
    // destroyed after it.
    const std::string deviceId = id;
    struct Reservation {
        Producer& producer;
        const std::string& id;
        // Runs on every way out and takes mutex_ itself. The `lock` further down is declared
        // later, so it is released before this; the other order would make the thread wait for
        // itself.
        ~Reservation() {
            Lock lock(producer.mutex_);
            producer.opening_.erase(id);
        }
    } reservation{*this, deviceId};
    // Opening talks to the camera (up to seconds); no producer lock is held.
    std::string reason;
    ArvDevice* camera = openCamera(interfaceId, deviceId, reason);
    if (camera == nullptr) return fail(GC_ERR_IO, "cannot open device \"" + deviceId + "\": " + reason);
    auto device = std::make_shared<Device>();
    device->id = deviceId;
    device->flags = flags;
    device->port.device = device.get();
    attachCamera(*device, camera);
    Lock lock(mutex_);
    Interface* iface = findIf(handle);
    if (iface == nullptr) {
        // releaseCamera runs without mutex_, so that other calls need not wait for it.
        lock.unlock();
        releaseCamera(*device);
        return fail(GC_ERR_INVALID_HANDLE, "the interface was closed while the device opened");
    }
    device->parent = iface;
    iface->open.push_back(device.get());
    // The port lies inside the heap-allocated Device, so its address stays valid as a key when the
    // shared_ptr is moved.
    ports_.emplace(&device->port, device.get());
    *out = device.get();
    // Last, because it moves `device` away, which the lines above still use. The ID is now in
    // devices_ before the reservation ends, so there is no gap in which a second open would pass.
    devices_.emplace(device.get(), std::move(device));
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
