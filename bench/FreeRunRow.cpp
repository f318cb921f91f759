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
constexpr double goalRatio = 0.97;
constexpr double cpuGoalRatio = 1.1;
// Frames the library may lose beyond the direct client's, as a share of the
// frames produced: at the highest rates the direct client loses frames too
// (memory bandwidth), so its losses are the floor.
constexpr double lostAllowance = 0.01;

struct Tally {
    std::vector<double> rates;  // frames to the host per second, per slice
    FrameCost cost;
    int64_t produced = 0;
    int64_t lost = 0;  // in the producer, for want of a queued buffer
    int64_t torn = 0;
    int64_t repeated = 0;
    int64_t failedCalls = 0;
    double seconds = 0;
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
    tally.cost.usage += processUsage() - usageBefore;
    const SimCti::Counts after = sim.counts();
    tally.seconds += seconds;
    tally.cost.frames += frames;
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
// every frame it receives and queueing its buffer again; with newest, it
// copies only the newest of the frames delivered (as the library must hand
// out), queueing the older ones again unread.
void directSlice(SimCti::Client& sim, PageBuffer& destination, Tally& tally, bool newest) {
    DirectClient camera(sim.path());
    camera.set("TriggerMode", "Off");
    camera.start();
    runSlice(
        sim,
        [&] {
            const void* frame = newest ? camera.newestFrame() : camera.nextFrame();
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
    Tally newest;
    for (int i = 0; i < slices && library.failedCalls <= 3 && direct.failedCalls <= 3; ++i) {
        librarySlice(sim, destination, library);
        directSlice(sim, destination, direct, false);
        directSlice(sim, destination, newest, true);
    }
    if (library.cost.frames == 0 || direct.cost.frames == 0) {
        row.error = library.cost.frames == 0 ? "no frame reached the host" : "no frame reached the direct client";
        return row;
    }
    row.figure = Percentile::summarize(library.rates).median;
    row.limit = Percentile::summarize(direct.rates).median;
    const double lostPerSecond = library.perSecond(library.lost);
    const double directLostPerSecond = direct.perSecond(direct.lost);
    const double producedPerSecond = library.perSecond(library.produced);
    row.goals = {{">= " + factorText(goalRatio) + " x direct", row.ratio() >= goalRatio},
                 {"lost <= direct's + 1% of produced",
                  lostPerSecond <= directLostPerSecond + lostAllowance * producedPerSecond},
                 cpuGoal(library.cost, direct.cost, cpuGoalRatio),
                 intactGoal(library.torn, library.failedCalls)};
    row.details = {{"produced", producedPerSecond, "fps"},
                   {"lost in producer", lostPerSecond, "per s"},
                   {"direct: produced", direct.perSecond(direct.produced), "fps"},
                   {"direct: lost in producer", directLostPerSecond, "per s"}};
    addCostDetails(row, library.cost, direct.cost);
    // The fair limit: a direct client that keeps the newest frame, as the
    // library must; frames it passes over are the newest-frame policy's.
    const double newestRate = Percentile::summarize(newest.rates).median;
    row.details.push_back({"direct keeping the newest", newestRate, "fps"});
    row.details.push_back({"ratio to it", newestRate > 0 ? row.figure / newestRate : 0, ""});
    row.details.push_back({"its lost in producer", newest.perSecond(newest.lost), "per s"});
    row.details.push_back({"torn", static_cast<double>(library.torn), ""});
    row.details.push_back({"repeated", static_cast<double>(library.repeated), ""});
    row.details.push_back({"failed calls", static_cast<double>(library.failedCalls), ""});
    row.sweep = SweepPoint{"rate-sweep", "frame-rate sweep, free run 640x480", "frames per second set", static_cast<double>(frameRate), goalRatio,
                           library.cost.cpuMicroseconds(), direct.cost.cpuMicroseconds()};
    return row;
}

}  // namespace Bench
