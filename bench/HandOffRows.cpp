#include <cstdio>
#include <vector>

#include "bench/Clock.h"
#include "bench/PageBuffer.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/Rows.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {
constexpr int warmUpFrames = 20;
constexpr int maximumFrames = 3000;
constexpr double timeBudgetSeconds = 8;
constexpr double targetDistanceMicroseconds = 50;
constexpr double targetP99Microseconds = 1000;
}  // namespace

Row handOffLatency(SimCti::Client& sim, bool passive) {
    Row row;
    row.key = passive ? "handoff_passive" : "handoff_software_trigger";
    row.title = passive ? "hand-off latency, passive (median)" : "hand-off latency, software trigger (median)";
    row.unit = "us";
    row.limitName = "thread wake-up + memcpy";
    row.target = "median <= limit + 50 us, p99 < 1000 us";

    SimSettings settings;
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    applySimSettings(settings);
    PageBuffer frame(size);
    PageBuffer copyOfFrame(size, 0);
    std::vector<double> wakeUps;
    std::vector<double> copies;
    WakeUpProbe probe;
    std::vector<double> latencies;
    int failedCalls = 0;
    int badFrames = 0;
    int staleFrames = 0;
    uint64_t lastFrame = 0;
    {
        LiveCamera camera(passive);
        camera.useSoftwareTrigger();
        camera.start();
        const int64_t start = nowNanoseconds();
        for (int i = 0; i < warmUpFrames + maximumFrames && secondsSince(start) < timeBudgetSeconds; ++i) {
            // Passive: the frame comes from the camera's side, as an external trigger would.
            if (passive) sim.command("push");
            if (!camera.grab(frame.data(), size)) {
                if (++failedCalls > 3) break;
                continue;
            }
            const int64_t returned = nowNanoseconds();
            const auto number = SimCti::verifyFrame(frame.data(), size);
            if (!number) {
                ++badFrames;
                continue;
            }
            if (*number <= lastFrame) ++staleFrames;
            lastFrame = *number;
            if (i < warmUpFrames) continue;
            const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame.data()));
            latencies.push_back(static_cast<double>(returned - delivered) / 1000.0);
            // The floor, between the frames, under the same load.
            wakeUps.push_back(probe.once());
            copies.push_back(timedMemcpy(copyOfFrame.data(), frame.data(), size) * 1e6);
        }
        camera.stop();
    }
    if (latencies.empty()) {
        row.error = "no frame arrived";
        return row;
    }
    const Summary latency = summarize(latencies);
    const Summary wakeUp = summarize(wakeUps);
    const Summary copy = summarize(copies);
    row.limit = wakeUp.median + copy.median;
    row.figure = latency.median;
    row.met = latency.median <= row.limit + targetDistanceMicroseconds && latency.p99 < targetP99Microseconds &&
              badFrames == 0 && failedCalls == 0;
    row.details = {{"min", latency.min, "us"},
                   {"p99", latency.p99, "us"},
                   {"max", latency.max, "us"},
                   {"frames", static_cast<double>(latency.count), ""},
                   {"wake-up median", wakeUp.median, "us"},
                   {"memcpy median", copy.median, "us"},
                   {"torn", static_cast<double>(badFrames), ""},
                   {"stale", static_cast<double>(staleFrames), ""},
                   {"failed calls", static_cast<double>(failedCalls), ""}};
    return row;
}

}  // namespace Bench
