#include <cstring>
#include <vector>

#include "bench/Clock.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "platform/Platform.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {

constexpr int frameCount = 12;
constexpr uint32_t settleMilliseconds = 20;
constexpr double targetRatio = 0.95;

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
    row.limitName = "memcpy, same size and destination";
    row.target = ">= 95% of limit";

    SimSettings settings;
    settings.width = 5120;
    settings.height = 5120;
    applySimSettings(settings);
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    PageBuffer frame(size, 1);
    PageBuffer source(size, 2);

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
            // The limit between the frames, under the same load, from a source
            // written as long before as the producer's buffer was.
            std::memset(source.data(), i, size);
            Platform::sleepMilliseconds(settleMilliseconds);
            const double plainSeconds = timedMemcpy(frame.data(), source.data(), size);
            if (i == 0) continue;
            library.push_back(static_cast<double>(size) / seconds * 1e-9);
            plain.push_back(static_cast<double>(size) / plainSeconds * 1e-9);
        }
        camera.stop();
    }

    const Summary copied = summarize(library);
    const Summary limit = summarize(plain);
    row.figure = copied.median;
    row.limit = limit.median;
    row.met = row.ratio() >= targetRatio && badFrames == 0;
    row.details = {{"best", copied.max, "GB/s"},
                   {"memcpy best", limit.max, "GB/s"},
                   {"frames", static_cast<double>(copied.count), ""},
                   {"frame", static_cast<double>(size) / 1e6, "MB"},
                   {"torn", static_cast<double>(badFrames), ""}};
    return row;
}

}  // namespace Bench
