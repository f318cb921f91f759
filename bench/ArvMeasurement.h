// What one client measured on the in-process fake camera: frames the host
// received, frames the camera sent meanwhile (from the sequence number it
// writes into each image) and the hand-off latency of each frame, from the
// moment the camera stamped it to the end of the host's copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Bench {

struct ArvMeasurement {
    int64_t received = 0;
    int64_t sent = 0;
    // Frames that reached the receiving side (arvcti.cti, or Aravis for the
    // direct client) during the measurement, and those it lost for want of
    // a buffer; -1 when not known.
    int64_t producerReceived = -1;
    int64_t producerLost = -1;
    double seconds = 0;
    // Processor time of this process while measuring, the fake camera's own
    // thread left out.
    double cpuSeconds = 0;
    int64_t packetSize = 0;  // the camera's stream packet size in the turn
    std::vector<double> latenciesMicroseconds;
    std::string error;

    // Adds another turn of the same client.
    void add(const ArvMeasurement& turn) {
        received += turn.received;
        sent += turn.sent;
        producerReceived = producerReceived < 0 || turn.producerReceived < 0 ? turn.producerReceived
                                                                             : producerReceived + turn.producerReceived;
        producerLost = producerLost < 0 || turn.producerLost < 0 ? turn.producerLost : producerLost + turn.producerLost;
        seconds += turn.seconds;
        cpuSeconds += turn.cpuSeconds;
        packetSize = turn.packetSize;
        latenciesMicroseconds.insert(latenciesMicroseconds.end(), turn.latenciesMicroseconds.begin(),
                                     turn.latenciesMicroseconds.end());
        if (error.empty()) error = turn.error;
    }
};

// The first 16 bytes of every fake-camera image: its stamp (steady clock,
// nanoseconds) and its sequence number.
struct ArvStamp {
    int64_t nanoseconds;
    int64_t sequence;
};

inline ArvStamp readStamp(const unsigned char* image) {
    ArvStamp stamp{};
    std::memcpy(&stamp, image, sizeof stamp);
    return stamp;
}

inline constexpr int arvBufferCount = 4;  // as many as the library announces

// Frame settings all clients use (Mono8).
struct ArvRun {
    int width = 512;
    int height = 512;
    double frameRate = 1000;
    double warmUpSeconds = 0.3;
    double measureSeconds = 2;
    // The direct client: Aravis's UDP socket, as arvcti.cti uses by
    // default, or its packet socket (as root).
    bool packetSocket = false;
    size_t frameBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// Processor time of the process, less the fake camera's thread.
double clientCpuSeconds();
// The MTU of the namespace's loopback link.
int arvLinkMtu();

// Tallies one received image into the measurement.
class ArvTally {
public:
    explicit ArvTally(ArvMeasurement& measurement) : measurement_(measurement) {}
    void add(const unsigned char* image, int64_t copiedAt) {
        const ArvStamp stamp = readStamp(image);
        if (measurement_.received == 0) first_ = stamp.sequence;
        ++measurement_.received;
        measurement_.sent = stamp.sequence - first_ + 1;
        measurement_.latenciesMicroseconds.push_back(static_cast<double>(copiedAt - stamp.nanoseconds) * 1e-3);
    }

private:
    ArvMeasurement& measurement_;
    int64_t first_ = 0;
};

ArvMeasurement measureThroughLibrary(const ArvRun& run);
ArvMeasurement measureDirectClient(const ArvRun& run);

}  // namespace Bench
