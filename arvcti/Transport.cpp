#include "arvcti/Transport.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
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

// Sets the receive buffer of this process's UDP socket bound to `port` (the
// stream's). Aravis sizes its socket only when a frame begins, after the
// frame's first packets arrived at the system's default size: a burst of
// the first frame overflows it, and in triggered mode that frame is the one
// the host waits for.
void setReceiveBufferOfPort(guint16 port, int size) {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return;
    while (const struct dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(folder)) continue;
        struct sockaddr_in bound {};
        socklen_t length = sizeof bound;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<struct sockaddr*>(&bound), &length) != 0) continue;
        if (bound.sin_family != AF_INET || ntohs(bound.sin_port) != port) continue;
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM) {
            continue;
        }
        setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    closedir(folder);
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
    if (settings.packetSocket == PacketSocket::Off) {
        setReceiveBufferOfPort(arv_gv_stream_get_port(ARV_GV_STREAM(stream)), static_cast<int>(settings.socketBufferSize));
    }
}

}  // namespace ArvCti
