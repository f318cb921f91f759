// A port on every module. The camera's port reaches the camera's registers
// and serves its description, as Aravis read it, at an address no camera
// register has. The producer's own modules (system, interfaces, devices,
// streams) have the shared standard node maps, their registers answered
// through the producer's standard information calls.
#include <algorithm>
#include <cstring>
#include <functional>

#include "arvcti/Answers.h"
#include "arvcti/InfoResults.h"
#include "arvcti/Producer.h"
#include "producer-common/LocalNodes.h"
#include "producer-common/PortAccess.h"
#include "producer-common/PortInfo.h"

namespace ArvCti {

namespace pc = ProducerCommon;

// Pairs the kind of an open module with the node map that its handles share. The pointer leads to
// a function-local static, so a copy stays usable after mutex_ is released. The order of the
// enumerators matters: infoCommandOf uses the kind as an index into its tables.
struct Producer::LocalPort {
    enum Kind { System, Interface, Device, Stream } kind;
    const pc::NodeMap* nodes = nullptr;
};

namespace {

// GigE Vision register addresses have 32 bits and USB3 Vision cameras keep
// theirs far below this one.
constexpr uint64_t servedXmlAddress = 0xFFFF000000000000ull;

// Built at the first call and shared by every handle of this kind, like the three maps below. A
// map therefore holds nothing of a particular handle; the values come in with each access, from
// localValues.
const pc::NodeMap& systemMap() {
    static const pc::NodeMap map("ArvCtiSystem.xml", "arvcti system", pc::systemPortName, pc::systemNodes());
    return map;
}
const pc::NodeMap& interfaceMap() {
    static const pc::NodeMap map("ArvCtiInterface.xml", "arvcti interface", pc::interfacePortName, pc::interfaceNodes());
    return map;
}
// The card-side transport settings, beside the standard device features;
// their registers run the same checks as the features by name.
std::vector<pc::NodeDefinition> transportNodes() {
    using pc::NodeAccess;
    // The names double as keys: localValues passes node.name on to the device's local features, so
    // a node renamed here must keep matching a feature of that name.
    return {pc::integerNode("StreamPacketSize", NodeAccess::ReadWrite, 0, largestPacketSize),
            pc::integerNode("StreamPacketSizeInUse", NodeAccess::ReadOnly),
            pc::integerNode("StreamSocketBufferSize", NodeAccess::ReadWrite, smallestSocketBuffer, largestSocketBuffer),
            pc::enumerationNode("StreamPacketSocket", NodeAccess::ReadWrite, {{"Automatic", 0}, {"Off", 1}}),
            pc::enumerationNode("StreamDeliverIncomplete", NodeAccess::ReadWrite, {{"Off", 0}, {"On", 1}})};
}

// Asks the definitions themselves instead of a second list of names, so a node added to
// transportNodes is routed to the device's features without a change here.
bool isTransportNode(const std::string& name) {
    const auto nodes = transportNodes();
    return std::any_of(nodes.begin(), nodes.end(), [&](const pc::NodeDefinition& node) { return node.name == name; });
}

const pc::NodeMap& deviceMap() {
    // The lambda runs once, as the initialiser of the static. It joins the shared device nodes and
    // the transport nodes before the map is made, so both sets end up in one description and one
    // register space.
    static const pc::NodeMap map = [] {
        auto nodes = pc::deviceNodes();
        for (pc::NodeDefinition& node : transportNodes()) nodes.push_back(std::move(node));
        return pc::NodeMap("ArvCtiDevice.xml", "arvcti device", pc::devicePortName, std::move(nodes));
    }();
    return map;
}
const pc::NodeMap& streamMap() {
    static const pc::NodeMap map("ArvCtiStream.xml", "arvcti data stream", pc::streamPortName, pc::streamNodes());
    return map;
}

// Address and length are written in hexadecimal without a prefix. A description of 4096 bytes
// gives Local:RemoteDevice.xml;FFFF000000000000;1000. The longest result is 23 characters of fixed
// text, 16 digits, a semicolon and 16 digits, which fits the array with its NUL.
std::string servedUrl(const std::string& xml) {
    char text[96];
    std::snprintf(text, sizeof text, "Local:RemoteDevice.xml;%llX;%zX", static_cast<unsigned long long>(servedXmlAddress),
                  xml.size());
    return text;
}

using InfoQuery = std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>;

// An information answer as a feature's text: strings as they are, numbers in decimal.
std::optional<std::string> answerText(const InfoQuery& query) {
    // One fixed buffer serves every type of answer. A query that does not succeed gives nullopt,
    // and the callers decide what that means: gcGetPortInfo turns it into an empty field,
    // localValues into a failure.
    std::vector<unsigned char> bytes(4096);
    size_t size = bytes.size();
    INFO_DATATYPE type = 0;
    if (query(&type, bytes.data(), &size) != GC_ERR_SUCCESS) return std::nullopt;
    // The argument only supplies the type; its zero is overwritten. Copying with memcpy avoids
    // reading the byte array through a pointer of another type.
    auto number = [&](auto value) {
        std::memcpy(&value, bytes.data(), sizeof value);
        return std::to_string(value);
    };
    switch (type) {
        // The text ends at its first NUL or, without one, at the reported size, so a terminator
        // counted in the size does not become part of the feature's value.
        case INFO_DATATYPE_STRING: return std::string(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), size));
        case INFO_DATATYPE_INT32: return number(int32_t{});
        case INFO_DATATYPE_UINT32: return number(uint32_t{});
        case INFO_DATATYPE_INT64: return number(int64_t{});
        case INFO_DATATYPE_UINT64: return number(uint64_t{});
        case INFO_DATATYPE_SIZET: return number(size_t{});
        case INFO_DATATYPE_BOOL8: return number(bool8_t{});
        default: return std::nullopt;
    }
}

// Each standard feature answered by an information command of its module.
std::optional<int32_t> infoCommandOf(int kind, const std::string& name) {
    static const std::vector<std::pair<std::string, int32_t>> system = {
        {"TLID", TL_INFO_ID},       {"TLVendorName", TL_INFO_VENDOR}, {"TLModelName", TL_INFO_MODEL},
        {"TLVersion", TL_INFO_VERSION}, {"TLType", TL_INFO_TLTYPE},   {"TLPath", TL_INFO_PATHNAME},
        {"GenTLVersionMajor", TL_INFO_GENTL_VER_MAJOR}, {"GenTLVersionMinor", TL_INFO_GENTL_VER_MINOR}};
    static const std::vector<std::pair<std::string, int32_t>> interface = {
        {"InterfaceID", INTERFACE_INFO_ID}, {"InterfaceDisplayName", INTERFACE_INFO_DISPLAYNAME},
        {"InterfaceType", INTERFACE_INFO_TLTYPE}};
    static const std::vector<std::pair<std::string, int32_t>> device = {
        {"DeviceID", DEVICE_INFO_ID}, {"DeviceVendorName", DEVICE_INFO_VENDOR}, {"DeviceModelName", DEVICE_INFO_MODEL},
        {"DeviceSerialNumber", DEVICE_INFO_SERIAL_NUMBER}, {"DeviceType", DEVICE_INFO_TLTYPE}};
    static const std::vector<std::pair<std::string, int32_t>> stream = {
        {"StreamID", STREAM_INFO_ID}, {"StreamType", STREAM_INFO_TLTYPE},
        {"StreamAnnouncedBufferCount", STREAM_INFO_NUM_ANNOUNCED}, {"StreamInputBufferCount", STREAM_INFO_NUM_QUEUED},
        {"StreamOutputBufferCount", STREAM_INFO_NUM_AWAIT_DELIVERY}, {"StreamStartedFrameCount", STREAM_INFO_NUM_STARTED},
        {"StreamDeliveredFrameCount", STREAM_INFO_NUM_DELIVERED}, {"StreamLostFrameCount", STREAM_INFO_NUM_UNDERRUN},
        {"StreamIsGrabbing", STREAM_INFO_IS_GRABBING},
        {"PayloadSize", STREAM_INFO_PAYLOAD_SIZE}};
    // Indexed by LocalPort::Kind: System is 0, Interface 1, Device 2 and Stream 3. The order here
    // and in the enum must change together.
    const std::vector<std::pair<std::string, int32_t>>* table[] = {&system, &interface, &device, &stream};
    for (const auto& [feature, command] : *table[kind]) {
        if (feature == name) return command;
    }
    // Not an error: the caller goes on to its other sources. InterfaceID, for example, is in the
    // interface table but not in the system one, because on the system port it names the interface
    // picked by the selector.
    return std::nullopt;
}

std::string notOpen(const void* port) { return "port handle " + handleText(port) + " is not open"; }

// Gives lower-case digits only; the caller writes the 0x. Sixteen digits and the NUL fit the
// array.
std::string hexText(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// Needs mutex_ held by the caller, as the lookups do. The result says what the handle was at that
// moment: once the lock is released the module can close, so later steps look the handle up again.
std::optional<Producer::LocalPort> Producer::localPortLocked(const void* handle) {
    if (findTl(handle) != nullptr) return LocalPort{LocalPort::System, &systemMap()};
    if (findIf(handle) != nullptr) return LocalPort{LocalPort::Interface, &interfaceMap()};
    if (findDev(handle) != nullptr) return LocalPort{LocalPort::Device, &deviceMap()};
    if (findDs(handle) != nullptr) return LocalPort{LocalPort::Stream, &streamMap()};
    return std::nullopt;
}

// Needs the device lock, for the Aravis call and for the cached string. The text is copied once
// and kept; an empty result is not remembered as a failure, so the next call asks Aravis again.
// The reference points into the device, so use or copy it before releasing the lock.
const std::string& Producer::servedXml(Device& device) {
    if (device.servedXml.empty()) {
        size_t size = 0;
        const char* xml = arv_device_get_genicam_xml(device.camera, &size);
        if (xml != nullptr) device.servedXml.assign(xml, strnlen(xml, size));
    }
    return device.servedXml;
}

namespace {

// One past the camera's last register address: GigE Vision addresses have 32
// bits (Aravis would cut a longer one and reach another register), others
// end where the served description begins.
uint64_t cameraAddressEnd(ArvDevice* camera) {
    // The one must be 64 bits wide before the shift, since shifting a 32-bit int by 32 is
    // undefined.
    return ARV_IS_GV_DEVICE(camera) ? uint64_t{1} << 32 : servedXmlAddress;
}

}  // namespace

// Has three outcomes: nullopt sends the caller on to the camera's registers, GC_ERR_SUCCESS means
// the buffer was filled from the description, and any other code is a failure already recorded
// through fail.
std::optional<GC_ERROR> Producer::readServedXml(Device& device, uint64_t address, void* buffer, size_t size) {
    if (address < servedXmlAddress) {
        if (auto refused = pc::refusedPortAccess("a read of the camera", address, buffer, &size,
                                                 cameraAddressEnd(device.camera))) {
            return fail(refused->code, refused->message);
        }
        return std::nullopt;
    }
    const std::string& xml = servedXml(device);
    const uint64_t offset = address - servedXmlAddress;
    // Compares with the bytes that remain instead of adding offset and size, a sum that could
    // wrap. The offset is tested first, so the subtraction cannot go below zero. With a
    // description of 1000 bytes and offset 990, 10 bytes remain: a read of 10 passes and one of 20
    // is refused.
    if (offset > xml.size() || size > xml.size() - offset) {
        return fail(GC_ERR_INVALID_ADDRESS, "a read of " + std::to_string(size) + " bytes at offset " +
                                                std::to_string(offset) + " is beyond the camera's description");
    }
    std::memcpy(buffer, xml.data() + offset, size);
    return GC_ERR_SUCCESS;
}

// A nullopt lets the write go on to the camera; a code means it was refused and the message
// recorded.
std::optional<GC_ERROR> Producer::refusedCameraWrite(Device& device, uint64_t address, size_t size) {
    // No length is compared here: every address from the start of the served range upwards is
    // refused, so the description need not be loaded to decide.
    if (address >= servedXmlAddress) {
        return fail(GC_ERR_ACCESS_DENIED, "a write at 0x" + hexText(address) +
                                              " is inside the camera's description, which is read-only");
    }
    // The shared check takes a buffer pointer, but this method is given only an address and a
    // size. A local byte fills that argument, so the consumer's own pointer is not examined here.
    const char unused = 0;
    if (auto refused = pc::refusedPortAccess("a write to the camera", address, &unused, &size,
                                             cameraAddressEnd(device.camera))) {
        return fail(refused->code, refused->message);
    }
    return std::nullopt;
}

// Gives copies of both texts, so the callers can work on them with no lock held. A camera's port
// is tried first; any other handle has to be one of the producer's own modules.
GC_ERROR Producer::portDocument(PORT_HANDLE port, std::string& url, std::string& xml) {
    if (std::shared_ptr<Device> device = portDevice(port)) {
        Lock aravis(device->aravis);
        // The device can be closed between the lookup and the moment its lock is obtained. The
        // shared pointer keeps the Device object in memory, but its camera must not be used then,
        // so the flag is tested under the lock.
        if (device->closed) return fail(GC_ERR_INVALID_HANDLE, notOpen(port));
        xml = servedXml(*device);
        if (xml.empty()) return fail(GC_ERR_NOT_AVAILABLE, "the camera gave Aravis no description");
        // Made from the text just copied, so the length in the URL is the length that
        // readServedXml serves.
        url = servedUrl(xml);
        return GC_ERR_SUCCESS;
    }
    // The device lock of the branch above is out of scope here; this path needs mutex_ alone,
    // because the node maps do not touch a camera.
    Lock lock(mutex_);
    const auto local = localPortLocked(port);
    if (!local) return fail(GC_ERR_INVALID_HANDLE, notOpen(port));
    url = local->nodes->url();
    xml = local->nodes->xml();
    return GC_ERR_SUCCESS;
}

// Fetches the whole document although the answer is fixed, so a closed handle or a camera without
// a description reports its failure instead of a count of 1.
GC_ERROR Producer::gcGetNumPortUrls(PORT_HANDLE port, uint32_t* count) {
    std::string url, xml;
    if (const GC_ERROR result = portDocument(port, url, xml); result != GC_ERR_SUCCESS) return result;
    if (count == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::gcGetPortUrlInfo(PORT_HANDLE port, uint32_t index, int32_t command, INFO_DATATYPE* type,
                                    void* buffer, size_t* size) {
    std::string url, xml;
    if (const GC_ERROR result = portDocument(port, url, xml); result != GC_ERR_SUCCESS) return result;
    if (index != 0) {
        return fail(GC_ERR_INVALID_INDEX, "URL index " + std::to_string(index) + " is beyond the 1 URL of the port");
    }
    // Two sources fill the description: the URL is parsed first, then the versions are read out of
    // the XML text into the same object.
    auto description = pc::describeUrl(url);
    if (!description) return fail(GC_ERR_ERROR, "the port's URL " + url + " does not parse");
    pc::readXmlVersions(xml, *description);
    return answerResult(pc::urlInfo(*description, command), type, buffer, size);
}

GC_ERROR Producer::gcGetPortUrl(PORT_HANDLE port, char* url, size_t* size) {
    std::string text, xml;
    if (const GC_ERROR result = portDocument(port, text, xml); result != GC_ERR_SUCCESS) return result;
    // The qualifier selects the function declared directly in ArvCti, which takes a text and the
    // consumer's buffer. The function of the same name in the unnamed namespace above turns a
    // query into text.
    return ArvCti::answerText(text, url, size);
}

// Gathers the complete description, then lets the shared portInfo pick the field for the command.
// The values come from the modules' own information queries, so a port and its module report the
// same identity.
GC_ERROR Producer::gcGetPortInfo(PORT_HANDLE port, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    pc::PortDescription description;
    // A query that fails leaves its field empty instead of failing the whole call.
    auto text = [](const InfoQuery& query) { return answerText(query).value_or(""); };
    if (std::shared_ptr<Device> device = portDevice(port)) {
        void* handle = device.get();
        auto info = [&](int32_t query) {
            return text([&](INFO_DATATYPE* t, void* b, size_t* s) { return devGetInfo(handle, query, t, b, s); });
        };
        // Filled by position: id, vendor, model, transport type, module, version, port name. The
        // list for the producer's own modules below uses the same order, so a change to the order
        // of PortDescription's members affects both.
        description = {info(DEVICE_INFO_ID), info(DEVICE_INFO_VENDOR), info(DEVICE_INFO_MODEL), info(DEVICE_INFO_TLTYPE),
                       pc::remoteDeviceModule, info(DEVICE_INFO_VERSION), pc::remoteDevicePortName};
        // GigE Vision registers are big-endian and USB3 Vision registers little-endian, so the
        // transport decides.
        description.bigEndian = device->isGigE;
        return answerResult(pc::portInfo(description, command), type, buffer, size);
    }
    std::optional<LocalPort> local;
    {
        // Held for the lookup only. A std::mutex cannot be locked twice by one thread, so the
        // queries below must run after its release.
        Lock lock(mutex_);
        local = localPortLocked(port);
    }
    if (!local) return fail(GC_ERR_INVALID_HANDLE, notOpen(port));
    auto system = [&](int32_t query) {
        return text([&](INFO_DATATYPE* t, void* b, size_t* s) { return gcGetInfo(query, t, b, s); });
    };
    // Starts from the system's values. The switch replaces the id, transport type and module for
    // the other kinds; vendor, model and version stay those of the producer, even on a device's
    // port.
    description = {system(TL_INFO_ID), system(TL_INFO_VENDOR), system(TL_INFO_MODEL), system(TL_INFO_TLTYPE),
                   pc::systemModule, system(TL_INFO_VERSION), local->nodes->portName()};
    switch (local->kind) {
        case LocalPort::System: break;
        case LocalPort::Interface:
            description.id = text([&](INFO_DATATYPE* t, void* b, size_t* s) { return ifGetInfo(port, INTERFACE_INFO_ID, t, b, s); });
            description.tlType =
                text([&](INFO_DATATYPE* t, void* b, size_t* s) { return ifGetInfo(port, INTERFACE_INFO_TLTYPE, t, b, s); });
            description.module = pc::interfaceModule;
            break;
        case LocalPort::Device:
            description.id = text([&](INFO_DATATYPE* t, void* b, size_t* s) { return devGetInfo(port, DEVICE_INFO_ID, t, b, s); });
            description.tlType =
                text([&](INFO_DATATYPE* t, void* b, size_t* s) { return devGetInfo(port, DEVICE_INFO_TLTYPE, t, b, s); });
            description.module = pc::deviceModule;
            break;
        case LocalPort::Stream:
            description.id = text([&](INFO_DATATYPE* t, void* b, size_t* s) { return dsGetInfo(port, STREAM_INFO_ID, t, b, s); });
            description.tlType =
                text([&](INFO_DATATYPE* t, void* b, size_t* s) { return dsGetInfo(port, STREAM_INFO_TLTYPE, t, b, s); });
            description.module = pc::streamModule;
            break;
    }
    return answerResult(pc::portInfo(description, command), type, buffer, size);
}

// Returns the callbacks through which a node map reads, writes and executes nodes. They capture
// the handle and kind by value, not the LocalPort reference. Each call looks the handle up again,
// so a module closed in the meantime gives a failure instead of a stale pointer. Call them with no
// lock held, because they take mutex_ or a device lock themselves.
pc::NodeValues Producer::localValues(void* handle, const LocalPort& port) {
    const int kind = port.kind;
    // The selector of the module, with mutex_ held; null when it is closed.
    auto selector = [this, handle, kind]() -> int64_t* {
        // The pointer leads into the module object, so it is valid only while the same hold of
        // mutex_ lasts.
        switch (kind) {
            case LocalPort::System: return findTl(handle) ? &findTl(handle)->interfaceSelector : nullptr;
            case LocalPort::Interface: return findIf(handle) ? &findIf(handle)->deviceSelector : nullptr;
            case LocalPort::Device: return findDev(handle) ? &findDev(handle)->streamSelector : nullptr;
            default: return nullptr;
        }
    };
    auto gone = [handle] { return pc::Failure{GC_ERR_INVALID_HANDLE, notOpen(handle)}; };
    // How many entries the module's selector picks from, with mutex_ held.
    auto listedCount = [this, handle, kind]() -> size_t {
        if (kind == LocalPort::System) return interfaceIds_.size();
        if (const Interface* iface = findIf(handle)) return iface->devices.size();
        return 1;  // one stream per device
    };
    // A transport setting read or written by name, with the device lock held.
    auto transport = [=, this](const std::function<FeatureResult(const LocalFeatures&)>& work) -> std::optional<pc::Failure> {
        // Two locks are needed, one after the other. mutex_ must be released before the device
        // lock is taken, since the lock order is device first. The shared pointer keeps the device
        // in memory across the gap.
        std::shared_ptr<Device> device;
        {
            Lock lock(mutex_);
            Device* found = findDev(handle);
            if (found == nullptr) return gone();
            device = sharedDevice(found);
        }
        Lock aravis(device->aravis);
        // A close may have won the race for the device lock after the lookup succeeded.
        if (device->closed) return gone();
        if (auto failure = work(deviceFeatures(*device))) return pc::Failure{failure->code, failure->message};
        return std::nullopt;
    };
    pc::NodeValues values;
    // Tries the sources in a fixed order: the module's information commands, the transport
    // settings, then the selector and what it picks. DeviceID on a device's port is thus that
    // device's own ID, while on an interface's port it is the ID of the selected list entry.
    values.read = [=, this](const pc::NodeDefinition& node, std::string& text) -> std::optional<pc::Failure> {
        if (auto command = infoCommandOf(kind, node.name)) {
            InfoQuery query;
            switch (kind) {
                case LocalPort::System: query = [&](INFO_DATATYPE* t, void* b, size_t* s) { return tlGetInfo(handle, *command, t, b, s); }; break;
                case LocalPort::Interface: query = [&](INFO_DATATYPE* t, void* b, size_t* s) { return ifGetInfo(handle, *command, t, b, s); }; break;
                case LocalPort::Device: query = [&](INFO_DATATYPE* t, void* b, size_t* s) { return devGetInfo(handle, *command, t, b, s); }; break;
                default: query = [&](INFO_DATATYPE* t, void* b, size_t* s) { return dsGetInfo(handle, *command, t, b, s); }; break;
            }
            auto answer = answerText(query);
            if (!answer) return pc::Failure{GC_ERR_NOT_AVAILABLE, "no value of " + node.name + " is known"};
            text = *answer;
            return std::nullopt;
        }
        if (kind == LocalPort::Device && isTransportNode(node.name)) {
            return transport([&](const LocalFeatures& features) { return features.read(node.name, text); });
        }
        Lock lock(mutex_);
        int64_t* chosen = selector();
        if (chosen == nullptr) return gone();
        if (pc::isSelector(node)) {
            text = std::to_string(*chosen);
            return std::nullopt;
        }
        if (pc::isSelectorMaximum(node.name)) {
            // The count becomes signed before the subtraction, so an empty list gives -1 instead
            // of a huge unsigned number; three entries give 2.
            text = std::to_string(static_cast<int64_t>(listedCount()) - 1);
            return std::nullopt;
        }
        // The selection is kept apart from the list, which may have become shorter since it was
        // written. Each use below therefore checks the index against the current length: a
        // selection of 2 with one entry left ends in GC_ERR_NOT_AVAILABLE.
        const auto index = static_cast<size_t>(*chosen);
        if (node.name == "InterfaceID" && index < interfaceIds_.size()) {
            text = interfaceIds_[index];
            return std::nullopt;
        }
        // For a system or device handle findIf gives null, so this block is skipped and the checks
        // below decide.
        if (const Interface* iface = findIf(handle); iface != nullptr && index < iface->devices.size()) {
            const DeviceEntry& entry = iface->devices[index];
            if (node.name == "DeviceID") text = entry.id;
            if (node.name == "DeviceVendorName") text = entry.vendor;
            if (node.name == "DeviceModelName") text = entry.model;
            return std::nullopt;
        }
        if (node.name == "DataStreamID" && index == 0) {
            text = "Stream0";
            return std::nullopt;
        }
        return pc::Failure{GC_ERR_NOT_AVAILABLE, "nothing is listed at the selected index " + std::to_string(index)};
    };
    values.write = [=, this](const pc::NodeDefinition& node, const std::string& text) -> std::optional<pc::Failure> {
        if (kind == LocalPort::Device && isTransportNode(node.name)) {
            return transport([&](const LocalFeatures& features) { return features.write(node.name, text); });
        }
        int64_t value = 0;
        if (!pc::isSelector(node) || !parseInteger(text, value)) {
            return pc::Failure{GC_ERR_ACCESS_DENIED, node.name + " is not writable"};
        }
        Lock lock(mutex_);
        int64_t* chosen = selector();
        if (chosen == nullptr) return gone();
        const size_t listed = listedCount();
        // With three entries listed, 0 to 2 are accepted and 3 is refused; with an empty list even
        // 0 is refused. The count and the store share one hold of mutex_, so the list cannot
        // change between them.
        if (value < 0 || static_cast<size_t>(value) >= listed) {
            return pc::Failure{GC_ERR_INVALID_VALUE, node.name + ": " + text + " is beyond the " + std::to_string(listed) +
                                                         " listed"};
        }
        *chosen = value;
        return std::nullopt;
    };
    values.execute = [=, this](const pc::NodeDefinition& node) -> std::optional<pc::Failure> {
        // Stays as the result for a command node that neither name below matches.
        GC_ERROR result = GC_ERR_NOT_IMPLEMENTED;
        // Called without mutex_, like the device update below. The null pointer means that the
        // changed flag is not wanted here.
        if (node.name == "InterfaceUpdateList") result = tlUpdateInterfaceList(handle, nullptr);
        if (node.name == "DeviceUpdateList") result = ifUpdateDeviceList(handle, nullptr);
        if (result != GC_ERR_SUCCESS) return pc::Failure{result, node.name + " failed with " + std::to_string(result)};
        return std::nullopt;
    };
    return values;
}

// The node map finds the nodes behind the address and asks the callbacks of localValues for their
// values. A failure from either comes back with its code and message and is recorded through fail.
GC_ERROR Producer::readLocalPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t size) {
    std::optional<LocalPort> local;
    {
        // Must be released before the node map runs: its callbacks lock mutex_ themselves, and
        // locking it again on this thread would deadlock.
        Lock lock(mutex_);
        local = localPortLocked(port);
    }
    if (!local) return fail(GC_ERR_INVALID_HANDLE, notOpen(port));
    if (auto failure = local->nodes->read(address, buffer, size, localValues(port, *local))) {
        return fail(failure->code, failure->message);
    }
    return GC_ERR_SUCCESS;
}

// Mirrors readLocalPort, including the release of mutex_ before the node map is entered. A write
// can set a selector, change a transport setting or run a list update, each through its own
// callback.
GC_ERROR Producer::writeLocalPort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t size) {
    std::optional<LocalPort> local;
    {
        Lock lock(mutex_);
        local = localPortLocked(port);
    }
    if (!local) return fail(GC_ERR_INVALID_HANDLE, notOpen(port));
    if (auto failure = local->nodes->write(address, buffer, size, localValues(port, *local))) {
        return fail(failure->code, failure->message);
    }
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
