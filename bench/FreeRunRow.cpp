#include <string>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/Floors.h"
#include "bench/FrameCheck.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/ProcessUsage.h"
#include "bench/Rows.h"
#include "bench/SweepGoals.h"
#include "sim/SimFrame.h"
#include "tools/Percentile.h"

namespace Bench {

namespace {

// The library and the direct client take turns in slices, so that a change
// of the machine's load falls on both alike.
constexpr int slices = 3;
constexpr double warmUpSeconds = 0.1;
constexpr double sliceSeconds = 0.5;
constexpr double goalRatio = 0.99;

struct Tally {
    std::vector<double> rates;  // frames to the host per second, per slice
    int64_t frames = 0;
    int64_t produced = 0;
    int64_t lost = 0;  // in the producer, for want of a queued buffer
    int64_t torn = 0;
    int64_t repeated = 0;
    int64_t failedCalls = 0;
    double cpuSeconds = 0;
    double seconds = 0;
    double cpuPerFrameMicroseconds() const { return frames > 0 ? cpuSeconds / static_cast<double>(frames) * 1e6 : 0; }
    double perSecond(int64_t count) const { return seconds > 0 ? static_cast<double>(count) / seconds : 0; }
};

// A host that takes frames as fast as it can: `grab` puts the next frame into
// the destination (false when it failed).
template <typename Grab>
void runSlice(SimCti::Client& sim, Grab grab, PageBuffer& destination, Tally& tally) {
    const int64_t warmUp = nowNanoseconds();
    while (secondsSince(warmUp) < warmUpSeconds) {
        if (!grab() && ++tally.failedCalls > 3) return;
    }
    const SimCti::Counts before = sim.counts();
    const Usage usageBefore = processUsage();
    const int64_t start = nowNanoseconds();
    int64_t frames = 0;
    uint64_t last = 0;
    while (secondsSince(start) < sliceSeconds && tally.failedCalls <= 3) {
        if (!grab()) {
            ++tally.failedCalls;
            continue;
        }
        ++frames;
        if (!looksIntact(destination.data(), destination.size())) {
            ++tally.torn;
            continue;
        }
        const uint64_t number = SimCti::readLittleEndian64(destination.data());
        if (number <= last) ++tally.repeated;
        last = number;
    }
    const double seconds = secondsSince(start);
    tally.cpuSeconds += processUsage().cpuSeconds - usageBefore.cpuSeconds;
    const SimCti::Counts after = sim.counts();
    tally.seconds += seconds;
    tally.frames += frames;
    tally.produced += after.produced - before.produced;
    tally.lost += after.lost - before.lost;
    tally.rates.push_back(static_cast<double>(frames) / seconds);
}

void librarySlice(SimCti::Client& sim, PageBuffer& destination, Tally& tally) {
    LiveCamera camera(true);
    camera.set("TriggerMode", "Off");
    camera.start();
    runSlice(
        sim, [&] { return camera.grab(destination.data(), destination.size()); }, destination, tally);
    camera.stop();
}

// What the host can copy: a client driving the producer directly, copying
// every frame it receives and queueing its buffer again.
void directSlice(SimCti::Client& sim, PageBuffer& destination, Tally& tally) {
    DirectClient camera(sim.path());
    camera.set("TriggerMode", "Off");
    camera.start();
    runSlice(
        sim,
        [&] {
            const void* frame = camera.nextFrame();
            if (frame == nullptr) return false;
            copyBytes(destination.data(), frame, destination.size());
            return true;
        },
        destination, tally);
    camera.stop();
}

}  // namespace

Row freeRun(SimCti::Client& sim, int frameRate) {
    const std::string rate = std::to_string(frameRate);
    Row row;
    row.key = "free_run_" + rate + "fps";
    row.title = "free run " + rate + " fps 640x480, frames to the host (median of slices)";
    row.unit = "fps";
    row.limitName = "direct client copying every frame";

    SimSettings settings;
    settings.frameRate = frameRate;
    settings.exposureMicroseconds = 10;
    applySimSettings(settings);
    PageBuffer destination(static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height));
    Tally library;
    Tally direct;
    for (int i = 0; i < slices && library.failedCalls <= 3 && direct.failedCalls <= 3; ++i) {
        librarySlice(sim, destination, library);
        directSlice(sim, destination, direct);
    }
    if (library.frames == 0 || direct.frames == 0) {
        row.error = library.frames == 0 ? "no frame reached the host" : "no frame reached the direct client";
        return row;
    }
    row.figure = Percentile::summarize(library.rates).median;
    row.limit = Percentile::summarize(direct.rates).median;
    const CpuPerFrame cpu{library.cpuPerFrameMicroseconds(), direct.cpuPerFrameMicroseconds()};
    row.goals = {{">= 99% of direct", row.ratio() >= goalRatio},
                 {"0 lost in producer", library.lost == 0},
                 cpuGoal(cpu),
                 intactGoal(library.torn, library.failedCalls)};
    row.details = {{"produced", library.perSecond(library.produced), "fps"},
                   {"lost in producer", library.perSecond(library.lost), "per s"},
                   {"direct: lost in producer", direct.perSecond(direct.lost), "per s"}};
    addCpuDetails(row, cpu);
    row.details.push_back({"torn", static_cast<double>(library.torn), ""});
    row.details.push_back({"repeated", static_cast<double>(library.repeated), ""});
    row.details.push_back({"failed calls", static_cast<double>(library.failedCalls), ""});
    row.sweep = SweepPoint{"rate-sweep", "frame-rate sweep, free run 640x480", "frames per second set", static_cast<double>(frameRate), goalRatio,
                           cpu.library, cpu.direct};
    return row;
}

}  // namespace Bench
