// The standard features of a producer's own modules (system, interface,
// device, data stream) as node definitions: identities, the selectors
// that pick a listed child, the list updates and the stream's counters. Each
// producer answers their values; the names and kinds are the same for all.
#pragma once

#include <vector>

#include "producer-common/NodeMap.h"

namespace ProducerCommon {

// TLID, TLVendorName, TLModelName, TLVersion, TLType, TLPath,
// GenTLVersionMajor, GenTLVersionMinor, InterfaceUpdateList,
// InterfaceSelector (and its maximum), InterfaceID (of the selected interface).
std::vector<NodeDefinition> systemNodes();
// InterfaceID, InterfaceDisplayName, InterfaceType, DeviceUpdateList,
// DeviceSelector (and its maximum), DeviceID, DeviceVendorName,
// DeviceModelName (of the selected device).
std::vector<NodeDefinition> interfaceNodes();
// DeviceID, DeviceVendorName, DeviceModelName, DeviceSerialNumber,
// DeviceType, DataStreamSelector (and its maximum), DataStreamID.
std::vector<NodeDefinition> deviceNodes();
// StreamID, StreamType, StreamAnnouncedBufferCount, StreamInputBufferCount,
// StreamOutputBufferCount, StreamStartedFrameCount,
// StreamDeliveredFrameCount, StreamLostFrameCount, StreamIsGrabbing,
// PayloadSize.
std::vector<NodeDefinition> streamNodes();

// The selectors among them: writable integers the port keeps itself. Each
// has a hidden read-only companion, its name followed by "Maximum", that the
// producer answers with the largest listed index (-1: none listed); the
// features it selects are available only for a listed index.
bool isSelector(const NodeDefinition& node);
bool isSelectorMaximum(const std::string& name);

// The GenTL module names that GCGetPortInfo answers.
inline constexpr const char* systemModule = "TLSystem";
inline constexpr const char* interfaceModule = "TLInterface";
inline constexpr const char* deviceModule = "TLDevice";
inline constexpr const char* remoteDeviceModule = "Device";
inline constexpr const char* streamModule = "TLDataStream";

// The Port node names of the modules' XML files, also their port names.
inline constexpr const char* systemPortName = "TLPort";
inline constexpr const char* interfacePortName = "InterfacePort";
inline constexpr const char* devicePortName = "DevicePort";
inline constexpr const char* remoteDevicePortName = "Device";
inline constexpr const char* streamPortName = "StreamPort";

}  // namespace ProducerCommon
