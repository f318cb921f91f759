#include "producer-common/LocalNodes.h"

namespace ProducerCommon {
namespace {

constexpr NodeAccess RO = NodeAccess::ReadOnly;
// The register length of TLPath in bytes. A longer path is cut when the register is read, and one
// of exactly 1024 bytes comes back without a NUL.
constexpr size_t pathLength = 1024;

// A selector, then the hidden node that holds its largest listed index.
void addSelector(std::vector<NodeDefinition>& nodes, const std::string& name) {
    NodeDefinition selector = integerNode(name, NodeAccess::ReadWrite);
    selector.maximumNode = name + "Maximum";
    NodeDefinition maximum = integerNode(selector.maximumNode, RO);
    maximum.hidden = true;
    nodes.push_back(std::move(selector));
    nodes.push_back(std::move(maximum));
}

NodeDefinition selectedString(std::string name, const char* selector) {
    NodeDefinition node = stringNode(std::move(name), RO);
    node.selectedBy = selector;
    return node;
}

}  // namespace

std::vector<NodeDefinition> systemNodes() {
    std::vector<NodeDefinition> nodes{stringNode("TLID", RO),
            stringNode("TLVendorName", RO),
            stringNode("TLModelName", RO),
            stringNode("TLVersion", RO),
            stringNode("TLType", RO),
            stringNode("TLPath", RO, pathLength),
            integerNode("GenTLVersionMajor", RO),
            integerNode("GenTLVersionMinor", RO),
            commandNode("InterfaceUpdateList")};
    addSelector(nodes, "InterfaceSelector");
    nodes.push_back(selectedString("InterfaceID", "InterfaceSelector"));
    return nodes;
}

std::vector<NodeDefinition> interfaceNodes() {
    std::vector<NodeDefinition> nodes{stringNode("InterfaceID", RO), stringNode("InterfaceDisplayName", RO),
                                      stringNode("InterfaceType", RO), commandNode("DeviceUpdateList")};
    addSelector(nodes, "DeviceSelector");
    for (const char* name : {"DeviceID", "DeviceVendorName", "DeviceModelName"}) {
        nodes.push_back(selectedString(name, "DeviceSelector"));
    }
    return nodes;
}

std::vector<NodeDefinition> deviceNodes() {
    std::vector<NodeDefinition> nodes{stringNode("DeviceID", RO), stringNode("DeviceVendorName", RO),
                                      stringNode("DeviceModelName", RO), stringNode("DeviceSerialNumber", RO),
                                      stringNode("DeviceType", RO)};
    addSelector(nodes, "DataStreamSelector");
    nodes.push_back(selectedString("DataStreamID", "DataStreamSelector"));
    return nodes;
}

std::vector<NodeDefinition> streamNodes() {
    return {stringNode("StreamID", RO),
            stringNode("StreamType", RO),
            integerNode("StreamAnnouncedBufferCount", RO),
            integerNode("StreamInputBufferCount", RO),
            integerNode("StreamOutputBufferCount", RO),
            integerNode("StreamStartedFrameCount", RO),
            integerNode("StreamDeliveredFrameCount", RO),
            integerNode("StreamLostFrameCount", RO),
            integerNode("StreamIsGrabbing", RO),
            integerNode("PayloadSize", RO)};
}

// Matches by name alone, not by kind or access, so a selector added to the lists above must be
// named here too before it counts as one.
bool isSelector(const NodeDefinition& node) {
    return node.name == "InterfaceSelector" || node.name == "DeviceSelector" || node.name == "DataStreamSelector";
}

bool isSelectorMaximum(const std::string& name) {
    return name == "InterfaceSelectorMaximum" || name == "DeviceSelectorMaximum" || name == "DataStreamSelectorMaximum";
}

}  // namespace ProducerCommon
