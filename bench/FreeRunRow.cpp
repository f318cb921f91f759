#include <vector>

#include "bench/Clock.h"
#include "bench/FrameCheck.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {

constexpr double frameRate = 5000;
constexpr double warmUpSeconds = 0.2;
constexpr double measureSeconds = 3;

}  // namespace

Row freeRunThroughput(SimCti::Client& sim) {
    Row row;
    row.key = "free_run_throughput";
    row.title = "free run 5000 fps 640x480, frames to the host";
    row.unit = "fps";
    row.limitName = "frames produced";
    row.target = "";

    SimSettings settings;
    settings.frameRate = frameRate;
    settings.exposureMicroseconds = 100;
    applySimSettings(settings);
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    PageBuffer frame(size);

    LiveCamera camera(true);
    camera.set("TriggerMode", "Off");
    camera.start();
    int failedCalls = 0;
    const int64_t warmUp = nowNanoseconds();
    while (secondsSince(warmUp) < warmUpSeconds) {
        if (!camera.grab(frame.data(), size) && ++failedCalls > 3) break;
    }

    const SimCti::Counts before = sim.counts();
    const int64_t start = nowNanoseconds();
    int64_t frames = 0;
    int64_t torn = 0;
    int64_t repeated = 0;
    uint64_t last = 0;
    while (secondsSince(start) < measureSeconds && failedCalls <= 3) {
        if (!camera.grab(frame.data(), size)) {
            ++failedCalls;
            continue;
        }
        ++frames;
        if (!looksIntact(frame.data(), size)) {
            ++torn;
            continue;
        }
        const uint64_t number = SimCti::readLittleEndian64(frame.data());
        if (number <= last) ++repeated;
        last = number;
    }
    const double seconds = secondsSince(start);
    const SimCti::Counts after = sim.counts();
    camera.stop();

    if (frames == 0) {
        row.error = "no frame arrived";
        return row;
    }
    const auto perSecond = [seconds](int64_t count) { return static_cast<double>(count) / seconds; };
    row.figure = perSecond(frames);
    row.limit = perSecond(after.produced - before.produced);
    row.details = {{"set rate", frameRate, "fps"},
                   {"lost in producer", perSecond(after.lost - before.lost), "per s"},
                   {"torn", static_cast<double>(torn), ""},
                   {"repeated", static_cast<double>(repeated), ""},
                   {"failed calls", static_cast<double>(failedCalls), ""}};
    return row;
}

}  // namespace Bench
