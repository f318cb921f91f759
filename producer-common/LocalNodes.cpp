/*
 * Builds the node lists from which a NodeMap lays out a module's registers and XML. Each call
 * returns a fresh vector holding names, kinds and access but no values. NodeMap hands out
 * addresses in list order, so inserting, removing or resizing a node can move the registers after
 * it.
 */
#include "producer-common/LocalNodes.h"

namespace ProducerCommon {
namespace {

constexpr NodeAccess RO = NodeAccess::ReadOnly;
// The register length of TLPath in bytes. A longer path is cut when the register is read, and one
// of exactly 1024 bytes comes back without a NUL.
constexpr size_t pathLength = 1024;

}  // namespace

std::vector<NodeDefinition> systemNodes() {
    return {stringNode("TLID", RO),
            stringNode("TLVendorName", RO),
            stringNode("TLModelName", RO),
            stringNode("TLVersion", RO),
            stringNode("TLType", RO),
            stringNode("TLPath", RO, pathLength),
            integerNode("GenTLVersionMajor", RO),
            integerNode("GenTLVersionMinor", RO),
            commandNode("InterfaceUpdateList"),
            integerNode("InterfaceSelector", NodeAccess::ReadWrite),
            stringNode("InterfaceID", RO)};
}

std::vector<NodeDefinition> interfaceNodes() {
    return {stringNode("InterfaceID", RO),
            stringNode("InterfaceDisplayName", RO),
            stringNode("InterfaceType", RO),
            commandNode("DeviceUpdateList"),
            integerNode("DeviceSelector", NodeAccess::ReadWrite),
            stringNode("DeviceID", RO),
            stringNode("DeviceVendorName", RO),
            stringNode("DeviceModelName", RO)};
}

std::vector<NodeDefinition> deviceNodes() {
    return {stringNode("DeviceID", RO),
            stringNode("DeviceVendorName", RO),
            stringNode("DeviceModelName", RO),
            stringNode("DeviceSerialNumber", RO),
            stringNode("DeviceType", RO),
            integerNode("DataStreamSelector", NodeAccess::ReadWrite),
            stringNode("DataStreamID", RO)};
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

}  // namespace ProducerCommon
