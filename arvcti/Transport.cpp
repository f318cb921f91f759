#include "arvcti/Transport.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ArvCti {
namespace {

// The packet size that automatic mode aims at where the path carries it:
// below it a 1000 fps camera cannot send 512 x 512 frames at full rate.
constexpr guint preferredPacketSize = 8192;
// IPv4 and UDP headers around a stream packet.
constexpr int packetOverhead = 28;

// The MTU of the host interface that holds this IPv4 address, or 0.
int mtuOfAddress(GSocketAddress* address) {
    if (address == nullptr || !G_IS_INET_SOCKET_ADDRESS(address)) return 0;
    struct sockaddr_in wanted {};
    if (!g_socket_address_to_native(address, &wanted, sizeof wanted, nullptr)) return 0;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int mtu = 0;
    for (struct ifaddrs* entry = list; entry != nullptr && mtu == 0; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* candidate = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        if (candidate->sin_addr.s_addr != wanted.sin_addr.s_addr) continue;
        const int probe = socket(AF_INET, SOCK_DGRAM, 0);
        if (probe < 0) break;
        struct ifreq request {};
        std::strncpy(request.ifr_name, entry->ifa_name, IFNAMSIZ - 1);
        if (ioctl(probe, SIOCGIFMTU, &request) == 0) mtu = request.ifr_mtu;
        close(probe);
    }
    freeifaddrs(list);
    return mtu;
}

}  // namespace

FeatureResult prepareGigEDevice(ArvGvDevice* device, TransportSettings& settings) {
    arv_gv_device_set_stream_options(device, settings.packetSocket == PacketSocket::Off
                                                 ? ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED
                                                 : ARV_GV_STREAM_OPTION_NONE);
    GError* error = nullptr;
    if (settings.packetSize > 0) {
        arv_gv_device_set_packet_size(device, static_cast<gint>(settings.packetSize), &error);
    } else {
        // The camera's own test finds the largest size that passes; cameras
        // without that test keep their small default, so raise it to the
        // preferred size when the host interface carries such packets.
        guint size = arv_gv_device_auto_packet_size(device, &error);
        g_clear_error(&error);
        if (size < preferredPacketSize &&
            mtuOfAddress(arv_gv_device_get_interface_address(device)) >= int(preferredPacketSize) + packetOverhead) {
            arv_gv_device_set_packet_size(device, preferredPacketSize, &error);
        }
    }
    if (error != nullptr) {
        FeatureError failure{GC_ERR_IO, GenapiTransportFailure, "StreamPacketSize",
                             std::string("[StreamPacketSize] ") + error->message};
        g_error_free(error);
        return failure;
    }
    settings.appliedPacketSize = arv_gv_device_get_packet_size(device, &error);
    g_clear_error(&error);
    return std::nullopt;
}

void prepareGigEStream(ArvStream* stream, const TransportSettings& settings) {
    // Without a large receive buffer the UDP path drops most frames; the
    // kernel caps the size at net.core.rmem_max.
    g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED, "socket-buffer-size",
                 static_cast<gint>(settings.socketBufferSize), nullptr);
}

}  // namespace ArvCti
