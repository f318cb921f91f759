// The transport settings of a device, offered as features of the local
// device module and applied when a stream's receiver is made: GigE Vision
// packet size, receive socket buffer size and packet-socket use.
#pragma once

#include <arv.h>

#include <cstdint>
#include <string>

#include "arvcti/FeatureError.h"

namespace ArvCti {

enum class PacketSocket { Automatic, Off };

struct TransportSettings {
    int64_t packetSize = 0;                    // bytes; 0 = automatic
    int64_t socketBufferSize = 4 * 1024 * 1024;  // bytes
    // The UDP socket by default: it hands frames over as they arrive, where
    // the packet-socket ring hands over several at once (every few ms),
    // which a consumer with few buffers cannot keep up with.
    PacketSocket packetSocket = PacketSocket::Off;
    uint32_t appliedPacketSize = 0;  // what the last start used

    // The settings a receiver is made with.
    bool sameReceiver(const TransportSettings& other) const {
        return packetSize == other.packetSize && socketBufferSize == other.socketBufferSize &&
               packetSocket == other.packetSocket;
    }
};

inline constexpr int64_t smallestPacketSize = 576;
inline constexpr int64_t largestPacketSize = 65500;
inline constexpr int64_t smallestSocketBuffer = 64 * 1024;
inline constexpr int64_t largestSocketBuffer = int64_t{1} << 30;

// The packet size and packet-socket choice, before the stream is made.
FeatureResult prepareGigEDevice(ArvGvDevice* device, TransportSettings& settings);
// The receive buffer, once the stream exists.
void prepareGigEStream(ArvStream* stream, const TransportSettings& settings);

}  // namespace ArvCti
