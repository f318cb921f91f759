// A port on every module: the URL of its node map, the XML file and the
// registers behind it. Registers of the camera, the card's own features and
// the stream's go through the same checks as the Genapi calls by name; the
// standard features of the modules are answered from the producer's state.
#include <algorithm>

#include "producer-common/LocalNodes.h"
#include "producer-common/PortAccess.h"
#include "producer-common/PortInfo.h"
#include "sim/Call.h"
#include "sim/Identity.h"
#include "sim/InfoResults.h"
#include "sim/Outputs.h"
#include "sim/Producer.h"
#include "sim/Services.h"
#include "sim/TextValues.h"

namespace SimCti {

namespace pc = ProducerCommon;

struct Producer::PortTarget {
    enum Kind { System, Interface, Device, RemoteDevice, DataStream } kind;
    void* handle = nullptr;
    const pc::NodeMap* nodes = nullptr;
    std::optional<Module> features;  // the named features behind the registers, if any
};

namespace {

constexpr const char* cameraId = "SimCtiCamera0";
constexpr const char* cameraModel = "SimCam 640";
constexpr const char* paramsLockedNode = "TLParamsLocked";

// The named features of a set as nodes, leaving out names already given.
std::vector<pc::NodeDefinition> featureNodes(const FeatureSet& set, std::vector<pc::NodeDefinition> nodes) {
    using pc::NodeAccess;
    for (const std::string& name : set.names()) {
        const bool known = std::any_of(nodes.begin(), nodes.end(), [&](const pc::NodeDefinition& node) { return node.name == name; });
        if (known) continue;
        const Feature& feature = *set.find(name);
        const NodeAccess access = feature.writable ? NodeAccess::ReadWrite : NodeAccess::ReadOnly;
        switch (feature.type) {
            case FeatureType::Integer:
                nodes.push_back(pc::integerNode(name, access, feature.integerMinimum, feature.integerMaximum));
                break;
            case FeatureType::Float:
                nodes.push_back(pc::floatNode(name, access, feature.floatMinimum, feature.floatMaximum,
                                              name == "ExposureTime" ? "us" : ""));
                break;
            case FeatureType::Enumeration: {
                std::vector<pc::EnumEntry> entries;
                for (size_t i = 0; i < feature.entries.size(); ++i) {
                    const std::string& entry = feature.entries[i];
                    // Pixel formats carry their standard codes, other entries their position.
                    const int64_t value = name == "PixelFormat" ? static_cast<int64_t>(pixelFormatCode(entry))
                                                                : static_cast<int64_t>(i);
                    entries.push_back({entry, value});
                }
                nodes.push_back(pc::enumerationNode(name, access, std::move(entries)));
                break;
            }
            case FeatureType::String: nodes.push_back(pc::stringNode(name, access, feature.maximumLength)); break;
            case FeatureType::Command: nodes.push_back(pc::commandNode(name)); break;
        }
    }
    return nodes;
}

pc::Failure portFailure(const GenapiFailure& failure) {
    GC_ERROR code = GC_ERR_ERROR;
    switch (failure.code) {
        case GenapiOutOfRange:
        case GenapiInvalidValue:
        case GenapiTooLong: code = GC_ERR_INVALID_VALUE; break;
        case GenapiNotWritable:
        case GenapiAccessDenied: code = GC_ERR_ACCESS_DENIED; break;
        default: break;
    }
    return {code, failure.message};
}

std::string notAPort(const void* handle) { return "port handle " + services().labels.of(handle) + " is not open"; }

}  // namespace

void Producer::buildNodeMapsLocked() {
    systemNodes_.emplace("SimCtiSystem.xml", "SimCti system", pc::systemPortName, pc::systemNodes());
    interfaceNodes_.emplace("SimCtiInterface.xml", "SimCti interface", pc::interfacePortName, pc::interfaceNodes());
    deviceNodes_.emplace("SimCtiDevice.xml", cardModel, pc::devicePortName, featureNodes(card_, pc::deviceNodes()));
    // The features whose writes are refused while acquisition runs show that
    // lock to a GenApi through TLParamsLocked.
    std::vector<pc::NodeDefinition> cameraFeatures = featureNodes(camera_, {});
    for (pc::NodeDefinition& node : cameraFeatures) {
        if (camera_.find(node.name)->changesPayload) node.lockedBy = paramsLockedNode;
    }
    cameraFeatures.push_back(pc::integerNode(paramsLockedNode, pc::NodeAccess::ReadWrite, 0, 1));
    cameraNodes_.emplace("SimCtiCamera.xml", cameraModel, pc::remoteDevicePortName, std::move(cameraFeatures));
    streamNodes_.emplace("SimCtiStream.xml", "SimCti data stream", pc::streamPortName,
                         featureNodes(streamFeatures_, pc::streamNodes()));
}

std::optional<Producer::PortTarget> Producer::portLocked(void* handle) {
    if (!systemNodes_) return std::nullopt;
    if (findTl(handle) != nullptr) return PortTarget{PortTarget::System, handle, &*systemNodes_, std::nullopt};
    if (findIf(handle) != nullptr) return PortTarget{PortTarget::Interface, handle, &*interfaceNodes_, std::nullopt};
    if (ports_.count(handle) != 0) return PortTarget{PortTarget::RemoteDevice, handle, &*cameraNodes_, moduleLocked(handle)};
    if (findDev(handle) != nullptr) return PortTarget{PortTarget::Device, handle, &*deviceNodes_, moduleLocked(handle)};
    if (findDs(handle) != nullptr) return PortTarget{PortTarget::DataStream, handle, &*streamNodes_, moduleLocked(handle)};
    return std::nullopt;
}

std::optional<std::string> Producer::standardValueLocked(const PortTarget& target, const std::string& name) {
    auto number = [](auto value) { return std::optional<std::string>(std::to_string(value)); };
    if (name == "InterfaceSelector" || name == "DeviceSelector" || name == "DataStreamSelector") {
        const auto found = selectors_.find(target.handle);
        return number(found == selectors_.end() ? 0 : found->second);
    }
    // One interface, one device, one stream: index 0 is the only one listed.
    if (pc::isSelectorMaximum(name)) return "0";
    // The producer's own lock: it holds while acquisition runs, whatever a
    // consumer wrote.
    if (target.kind == PortTarget::RemoteDevice && name == paramsLockedNode) return acquiringLocked() ? "1" : "0";
    switch (target.kind) {
        case PortTarget::System:
            if (name == "TLID") return producerId;
            if (name == "TLVendorName") return vendorName;
            if (name == "TLModelName") return producerModel;
            if (name == "TLVersion") return producerVersion;
            if (name == "TLType") return transportLayerType;
            if (name == "TLPath") return producerPath();
            if (name == "GenTLVersionMajor") return "1";
            if (name == "GenTLVersionMinor") return "5";
            if (name == "InterfaceID") return interfaceId();
            break;
        case PortTarget::Interface:
            if (name == "InterfaceID") return interfaceId();
            if (name == "InterfaceDisplayName") return interfaceDisplayName;
            if (name == "InterfaceType") return transportLayerType;
            if (name == "DeviceID") return deviceId;
            if (name == "DeviceVendorName") return vendorName;
            if (name == "DeviceModelName") return cardModel;
            break;
        case PortTarget::Device:
            if (name == "DeviceID") return deviceId;
            if (name == "DeviceVendorName") return vendorName;
            if (name == "DeviceModelName") return cardModel;
            if (name == "DeviceSerialNumber") return cardSerialNumber;
            if (name == "DeviceType") return transportLayerType;
            if (name == "DataStreamID") return streamId;
            break;
        case PortTarget::DataStream: {
            const Stream* stream = findDs(target.handle);
            if (stream == nullptr) break;
            size_t awaiting = 0;
            for (void* buffer : stream->buffers) awaiting += buffers_.at(buffer).state == BufferState::Output;
            if (name == "StreamID") return streamId;
            if (name == "StreamType") return transportLayerType;
            if (name == "StreamAnnouncedBufferCount") return number(stream->buffers.size());
            if (name == "StreamInputBufferCount") return number(stream->input.size());
            if (name == "StreamOutputBufferCount") return number(awaiting);
            if (name == "StreamStartedFrameCount") return number(stream->frameNumber);
            if (name == "StreamDeliveredFrameCount") return number(stream->delivered);
            if (name == "StreamLostFrameCount") return number(stream->lost);
            if (name == "StreamIsGrabbing") return number(int{stream->started});
            if (name == "PayloadSize") return number(payloadSizeLocked());
            break;
        }
        case PortTarget::RemoteDevice: break;
    }
    return std::nullopt;
}

GC_ERROR Producer::gcGetNumPortUrls(PORT_HANDLE port, uint32_t* count) {
    Call call("GCGetNumPortURLs");
    call.handle(port);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    if (!portLocked(port)) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
    if (count == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the count pointer is null");
    *count = 1;
    call.output("1");
    return call.ok();
}

GC_ERROR Producer::gcGetPortUrlInfo(PORT_HANDLE port, uint32_t index, int32_t command, INFO_DATATYPE* type,
                                    void* buffer, size_t* size) {
    Call call("GCGetPortURLInfo");
    call.handle(port).number("index", index).number("cmd", command);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = portLocked(port);
    if (!target) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
    if (index != 0) {
        return call.fail(GC_ERR_INVALID_INDEX, "URL index " + std::to_string(index) + " is beyond the 1 URL of the port");
    }
    auto url = pc::describeUrl(target->nodes->url());
    if (!url) return call.fail(GC_ERR_ERROR, "the port's URL " + target->nodes->url() + " does not parse");
    pc::readXmlVersions(target->nodes->xml(), *url);
    return writeInfoResult(call, pc::urlInfo(*url, command), type, buffer, size);
}

GC_ERROR Producer::gcGetPortUrl(PORT_HANDLE port, char* url, size_t* size) {
    Call call("GCGetPortURL");
    call.handle(port);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = portLocked(port);
    if (!target) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
    return writeString(call, target->nodes->url(), url, size);
}

GC_ERROR Producer::gcGetPortInfo(PORT_HANDLE port, int32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    Call call("GCGetPortInfo");
    call.handle(port).number("cmd", command);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = portLocked(port);
    if (!target) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
    pc::PortDescription description{producerId, vendorName, producerModel, transportLayerType, pc::systemModule,
                                    producerVersion, target->nodes->portName()};
    switch (target->kind) {
        case PortTarget::System: break;
        case PortTarget::Interface:
            description.id = interfaceId();
            description.model = interfaceDisplayName;
            description.module = pc::interfaceModule;
            break;
        case PortTarget::Device:
            description.id = deviceId;
            description.model = cardModel;
            description.module = pc::deviceModule;
            break;
        case PortTarget::RemoteDevice:
            description.id = cameraId;
            description.model = cameraModel;
            description.module = pc::remoteDeviceModule;
            break;
        case PortTarget::DataStream:
            description.id = streamId;
            description.module = pc::streamModule;
            break;
    }
    return writeInfoResult(call, pc::portInfo(description, command), type, buffer, size);
}

GC_ERROR Producer::gcReadPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size) {
    Call call("GCReadPort");
    call.handle(port).unsignedNumber("address", address);
    if (size != nullptr) call.unsignedNumber("size", *size);
    if (auto injected = call.begin()) return *injected;
    if (auto refused = pc::refusedPortAccess("a read", address, buffer, size)) {
        return call.fail(refused->code, "GCReadPort: " + refused->message);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const auto target = portLocked(port);
    if (!target) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
    pc::NodeValues values;
    values.read = [&](const pc::NodeDefinition& node, std::string& text) -> std::optional<pc::Failure> {
        if (auto standard = standardValueLocked(*target, node.name)) {
            text = *standard;
            return std::nullopt;
        }
        if (!target->features) return pc::Failure{GC_ERR_ERROR, "no value for " + node.name};
        if (auto failure = target->features->features->read(target->features->label, node.name, text)) {
            return portFailure(*failure);
        }
        return std::nullopt;
    };
    if (auto failure = target->nodes->read(address, buffer, *size, values)) return call.fail(failure->code, failure->message);
    return call.ok();
}

GC_ERROR Producer::gcWritePort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size) {
    Call call("GCWritePort");
    call.handle(port).unsignedNumber("address", address);
    if (size != nullptr) call.unsignedNumber("size", *size);
    if (auto injected = call.begin()) return *injected;
    if (auto refused = pc::refusedPortAccess("a write", address, buffer, size)) {
        return call.fail(refused->code, "GCWritePort: " + refused->message);
    }
    bool wakeCamera = false;
    GC_ERROR result = GC_ERR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto target = portLocked(port);
        if (!target) return call.fail(GC_ERR_INVALID_HANDLE, notAPort(port));
        pc::NodeValues values;
        values.write = [&](const pc::NodeDefinition& node, const std::string& text) -> std::optional<pc::Failure> {
            if (node.name == paramsLockedNode && target->kind == PortTarget::RemoteDevice) {
                // Taken, as a consumer writes it around its start; the lock
                // itself is the producer's (see its reading).
                const auto value = parseInteger(text);
                if (value != 0 && value != 1) return pc::Failure{GC_ERR_INVALID_VALUE, node.name + ": " + text + " is not 0 or 1"};
                return std::nullopt;
            }
            if (pc::isSelector(node)) {
                const auto value = parseInteger(text);
                if (value != 0) {  // one interface, one device, one stream
                    return pc::Failure{GC_ERR_INVALID_VALUE, node.name + ": " + text + " is beyond the 1 listed"};
                }
                selectors_[target->handle] = *value;
                return std::nullopt;
            }
            if (!target->features) return pc::Failure{GC_ERR_ACCESS_DENIED, node.name + " is not writable"};
            if (auto failure = writeLocked(*target->features, node.name, text)) return portFailure(*failure);
            return std::nullopt;
        };
        values.execute = [&](const pc::NodeDefinition& node) -> std::optional<pc::Failure> {
            // The lists never change: an update marks them listed, as the update calls do.
            if (node.name == "InterfaceUpdateList") {
                if (TransportLayer* tl = findTl(target->handle)) tl->listed = true;
                return std::nullopt;
            }
            if (node.name == "DeviceUpdateList") {
                if (Interface* iface = findIf(target->handle)) iface->listed = true;
                return std::nullopt;
            }
            if (!target->features) return pc::Failure{GC_ERR_ERROR, "no command " + node.name};
            if (auto failure = executeLocked(*target->features, node.name, wakeCamera)) return portFailure(*failure);
            return std::nullopt;
        };
        const auto failure = target->nodes->write(address, buffer, *size, values);
        result = failure ? call.fail(failure->code, failure->message) : call.ok();
    }
    if (wakeCamera) cameraChanged_.notify_all();
    return result;
}

}  // namespace SimCti
