#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Affinity.h"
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

// The two loops take turns in short slices, so that a change of the
// machine's load during the row falls on both alike.
constexpr int slices = 6;
constexpr double sliceSeconds = 0.3;
constexpr int warmUpFrames = 10;
constexpr double goalRatio = 0.98;
constexpr double cpuGoalRatio = 1.05;
constexpr double switchAllowance = 0.1;

struct Tally {
    std::vector<double> rates;  // per slice, frames per second
    FrameCost cost;
    int64_t badFrames = 0;
    int64_t failedCalls = 0;
    // Where the time of a library frame goes: the camera's part up to its
    // delivery, the library's part from there to the return; us.
    std::vector<double> cameraParts;
    std::vector<double> handOffParts;
};

// Runs `grab` (one frame into the host's destination, false when it failed)
// for one slice and counts its intact frames and the process's CPU time.
template <typename Grab>
void runSlice(Grab grab, PageBuffer& destination, Tally& tally) {
    for (int i = 0; i < warmUpFrames; ++i) grab();
    int64_t frames = 0;
    const Usage before = processUsage();
    const int64_t start = nowNanoseconds();
    while (secondsSince(start) < sliceSeconds) {
        if (!grab()) {
            if (++tally.failedCalls > 3) break;
            continue;
        }
        if (!looksIntact(destination.data(), destination.size())) {
            ++tally.badFrames;
            continue;
        }
        ++frames;
    }
    const double seconds = secondsSince(start);
    tally.cost.usage += processUsage() - before;
    tally.rates.push_back(static_cast<double>(frames) / seconds);
    tally.cost.frames += frames;
}

// The simulated camera triggered one frame at a time by a client that drives
// the producer directly, waits for each frame and copies it to the host's
// destination.
// With eventCalls, it also makes the calls the library makes for every
// event beside the wait (a fetch without waiting, the event's time, three
// traces): the limit of a library that does no more than it must.
void directSlice(const std::string& producerPath, PageBuffer& destination, Tally& tally, bool eventCalls) {
    DirectClient camera(producerPath);
    camera.useSoftwareTrigger();
    camera.start();
    runSlice(
        [&] {
            const void* frame = eventCalls ? camera.triggerAndWaitWithEventCalls() : camera.triggerAndWait();
            if (frame == nullptr) throw std::runtime_error("the simulated camera delivered no triggered frame");
            copyBytes(destination.data(), frame, destination.size());
            return true;
        },
        destination, tally);
    camera.stop();
}

void librarySlice(PageBuffer& destination, Tally& tally) {
    LiveCamera camera(false);
    camera.useSoftwareTrigger();
    camera.start();
    runSlice(
        [&] {
            const int64_t called = nowNanoseconds();
            if (!camera.grab(destination.data(), destination.size())) return false;
            const int64_t returned = nowNanoseconds();
            const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(destination.data()));
            tally.cameraParts.push_back(static_cast<double>(delivered - called) / 1000.0);
            tally.handOffParts.push_back(static_cast<double>(returned - delivered) / 1000.0);
            return true;
        },
        destination, tally);
    camera.stop();
}

}  // namespace

Row triggeredFrameRate(SimCti::Client& sim, int width, int height, bool oneCpu) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Row row;
    row.key = "triggered_rate_" + size + (oneCpu ? "_one_cpu" : "");
    row.title = "triggered frame rate, " + size + (oneCpu ? ", host and camera on one cpu" : "") + " (median of slices)";
    // On one processor every thread's work adds up to the frame's time, so
    // the CPU cost of the library's extra steps shows to a fraction of a us.
    // The threads made from here on (camera, worker) inherit the pinning.
    const std::vector<int> cpus = allowedCpus();
    if (oneCpu && (cpus.empty() || !pinCurrentThread(cpus.front()))) {
        row.error = "cannot pin to one cpu";
        return row;
    }
    struct Unpin {
        const std::vector<int>& cpus;
        bool pinned;
        ~Unpin() {
            if (pinned) allowCurrentThread(cpus);
        }
    } unpin{cpus, oneCpu};
    row.unit = "fps";
    row.limitName = "direct client: trigger, wait, copy";

    SimSettings settings;
    settings.width = width;
    settings.height = height;
    // The shortest exposure, so that the camera's own limit is its frame handling.
    settings.exposureMicroseconds = 10;
    applySimSettings(settings);
    PageBuffer destination(static_cast<size_t>(width) * static_cast<size_t>(height));
    Tally library;
    Tally direct;
    Tally eventCalls;
    for (int i = 0; i < slices && library.failedCalls <= 3; ++i) {
        directSlice(sim.path(), destination, direct, false);
        directSlice(sim.path(), destination, eventCalls, true);
        librarySlice(destination, library);
    }
    if (library.cost.frames == 0) {
        row.error = "no frame arrived";
        return row;
    }
    row.figure = Percentile::summarize(library.rates).median;
    row.limit = Percentile::summarize(direct.rates).median;
    row.goals = {{">= " + factorText(goalRatio) + " x direct", row.ratio() >= goalRatio},
                 cpuGoal(library.cost, direct.cost, cpuGoalRatio),
                 switchGoal(library.cost, direct.cost, switchAllowance),
                 intactGoal(library.badFrames, library.failedCalls)};
    row.details = {{"frames", static_cast<double>(library.cost.frames), ""},
                   {"per frame", 1e6 / row.figure, "us"},
                   {"direct per frame", row.limit > 0 ? 1e6 / row.limit : 0, "us"}};
    addCostDetails(row, library.cost, direct.cost);
    row.details.push_back({"call to delivery median", Percentile::summarize(library.cameraParts).median, "us"});
    row.details.push_back({"delivery to return median", Percentile::summarize(library.handOffParts).median, "us"});
    const double fairLimit = Percentile::summarize(eventCalls.rates).median;
    row.details.push_back({"direct with the per-event calls", fairLimit, "fps"});
    row.details.push_back({"ratio to it", fairLimit > 0 ? row.figure / fairLimit : 0, ""});
    row.details.push_back({"its CPU per frame", eventCalls.cost.cpuMicroseconds(), "us"});
    row.details.push_back({"its switches per frame", eventCalls.cost.switches(), ""});
    row.details.push_back({"torn", static_cast<double>(library.badFrames), ""});
    row.details.push_back({"failed calls", static_cast<double>(library.failedCalls), ""});
    row.sweep = SweepPoint{"size-sweep", "frame-size sweep, triggered", "pixels per frame", static_cast<double>(width) * height, goalRatio,
                           library.cost.cpuMicroseconds(), direct.cost.cpuMicroseconds()};
    return row;
}

}  // namespace Bench
