#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/FrameCheck.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "bench/Statistics.h"
#include "platform/Platform.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {

constexpr double measureSeconds = 2;
constexpr double targetRatio = 0.9;

SimSettings smallFrame() {
    SimSettings settings;
    settings.width = 64;
    settings.height = 64;
    // A short exposure, so that the camera's own limit is its frame handling.
    settings.exposureMicroseconds = 10;
    return settings;
}

// Frames per second of the simulated camera triggered one frame at a time
// by a client that drives the producer directly and waits for each frame.
double cameraTriggeredRate(const std::string& producerPath, size_t size) {
    DirectClient camera(producerPath);
    for (int i = 0; i < 20; ++i) camera.triggerAndWait();
    int64_t frames = 0;
    const int64_t start = nowNanoseconds();
    while (secondsSince(start) < measureSeconds) {
        const auto* frame = static_cast<const unsigned char*>(camera.triggerAndWait());
        if (frame == nullptr) throw std::runtime_error("the simulated camera delivered no triggered frame");
        // The same check as the host's loop below, so both loops do the same work.
        if (looksIntact(frame, size)) ++frames;
    }
    return static_cast<double>(frames) / secondsSince(start);
}

}  // namespace

Row triggeredFrameRate(SimCti::Client& sim) {
    Row row;
    row.key = "triggered_frame_rate";
    row.title = "triggered frame rate, 64x64";
    row.unit = "fps";
    row.limitName = "producer driven directly, one frame at a time";
    row.target = ">= 90% of limit";

    const SimSettings settings = smallFrame();
    applySimSettings(settings);
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    row.limit = cameraTriggeredRate(sim.path(), size);

    PageBuffer frame(size);
    std::vector<double> cameraParts;
    std::vector<double> handOffParts;
    int64_t frames = 0;
    int badFrames = 0;
    int failedCalls = 0;
    double seconds = 0;
    {
        LiveCamera camera(false);
        camera.useSoftwareTrigger();
        camera.start();
        for (int i = 0; i < 20; ++i) camera.grab(frame.data(), size);
        const int64_t start = nowNanoseconds();
        while (secondsSince(start) < measureSeconds) {
            const int64_t called = nowNanoseconds();
            if (!camera.grab(frame.data(), size)) {
                if (++failedCalls > 3) break;
                continue;
            }
            const int64_t returned = nowNanoseconds();
            ++frames;
            if (!looksIntact(frame.data(), size)) {
                ++badFrames;
                continue;
            }
            // Where the time of a frame goes: the camera's part up to its
            // delivery, the library's part from there to the return.
            const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame.data()));
            cameraParts.push_back(static_cast<double>(delivered - called) / 1000.0);
            handOffParts.push_back(static_cast<double>(returned - delivered) / 1000.0);
        }
        seconds = secondsSince(start);
        camera.stop();
    }
    if (frames == 0) {
        row.error = "no frame arrived";
        return row;
    }
    row.figure = static_cast<double>(frames) / seconds;
    row.met = row.ratio() >= targetRatio && badFrames == 0 && failedCalls == 0;
    row.details = {{"frames", static_cast<double>(frames), ""},
                   {"per frame", 1e6 / row.figure, "us"},
                   {"camera per frame", row.limit > 0 ? 1e6 / row.limit : 0, "us"},
                   {"call to delivery median", summarize(cameraParts).median, "us"},
                   {"delivery to return median", summarize(handOffParts).median, "us"},
                   {"torn", static_cast<double>(badFrames), ""},
                   {"failed calls", static_cast<double>(failedCalls), ""}};
    return row;
}

}  // namespace Bench
