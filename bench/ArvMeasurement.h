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
    std::vector<double> latenciesMicroseconds;
    std::string error;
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

// Frame settings both clients use: 512 x 512 Mono8.
inline constexpr size_t arvFrameBytes = 512 * 512;
inline constexpr int arvBufferCount = 4;  // as many as the library announces

struct ArvRun {
    double frameRate = 1000;
    double warmUpSeconds = 0.3;
    double measureSeconds = 3;
};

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
