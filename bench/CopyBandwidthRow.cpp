#include <cstring>
#include <vector>

#include "bench/Clock.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "platform/Platform.h"
#include "sim/SimFrame.h"
#include "tools/Percentile.h"

namespace Bench {

namespace {

constexpr int frameCount = 12;
constexpr uint32_t settleMilliseconds = 20;

// Waits until the producer has filled one more buffer than `before`.
bool waitForDelivery(SimCti::Client& sim, int64_t before) {
    const int64_t start = nowNanoseconds();
    while (sim.counts().delivered <= before) {
        if (secondsSince(start) > 5) return false;
        Platform::sleepMilliseconds(1);
    }
    return true;
}

}  // namespace

Row copyBandwidth(SimCti::Client& sim) {
    Row row;
    row.key = "copy_bandwidth";
    row.title = "copy bandwidth, 5120x5120 Mono8 (median)";
    row.unit = "GB/s";
    row.limitName = "memcpy, same source and destination cache state";

    SimSettings settings;
    settings.width = 5120;
    settings.height = 5120;
    applySimSettings(settings);
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    PageBuffer frame(size, 1);
    // The floor's source is filled as the producer fills a buffer: one copy
    // from a template, here the first frame.
    PageBuffer pattern(size, 2);
    PageBuffer source(size, 3);

    std::vector<double> library;
    std::vector<double> plain;
    int badFrames = 0;
    {
        LiveCamera camera(true);
        camera.useSoftwareTrigger();
        camera.start();
        for (int i = 0; i < frameCount + 1; ++i) {
            const int64_t before = sim.counts().delivered;
            sim.command("push");
            if (!waitForDelivery(sim, before)) {
                row.error = "the simulated camera delivered no frame";
                return row;
            }
            // The worker publishes within microseconds of the delivery; with the
            // frame waiting, the call below costs its copy and nothing else.
            Platform::sleepMilliseconds(settleMilliseconds);
            const int64_t start = nowNanoseconds();
            if (!camera.grab(frame.data(), size)) {
                row.error = "Corvane_SetTriggerSoftware failed";
                return row;
            }
            const double seconds = secondsSince(start);
            if (!SimCti::verifyFrame(frame.data(), size)) ++badFrames;
            if (i == 0) copyBytes(pattern.data(), frame.data(), size);
            // The limit between the frames, under the same load, in the same
            // steps as the library's copy: the destination has just been read
            // (verified), the source is written by one copy from a template,
            // and the copy starts as long after as the library's.
            copyBytes(source.data(), pattern.data(), size);
            Platform::sleepMilliseconds(settleMilliseconds);
            const double plainSeconds = timedMemcpy(frame.data(), source.data(), size);
            // The next library copy finds its destination read just before, too.
            SimCti::verifyFrame(frame.data(), size);
            if (i == 0) continue;
            library.push_back(static_cast<double>(size) / seconds * 1e-9);
            plain.push_back(static_cast<double>(size) / plainSeconds * 1e-9);
        }
        camera.stop();
    }

    const auto copied = Percentile::summarize(library);
    const auto limit = Percentile::summarize(plain);
    row.figure = copied.median;
    row.limit = limit.median;
    row.details = {{"best", copied.max, "GB/s"},
                   {"memcpy best", limit.max, "GB/s"},
                   {"frames", static_cast<double>(copied.count), ""},
                   {"frame", static_cast<double>(size) / 1e6, "MB"},
                   {"torn", static_cast<double>(badFrames), ""}};
    return row;
}

}  // namespace Bench
