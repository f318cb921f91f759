#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Affinity.h"
#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "platform/Platform.h"
#include "sim/SimFrame.h"
#include "tools/Percentile.h"

namespace Bench {

namespace {

// The library and the direct client take turns in slices, so that a change
// of the machine's load falls on both alike.
constexpr int slices = 5;
constexpr int warmUpFrames = 20;  // per slice
constexpr int framesPerSlice = 400;
constexpr double sliceBudgetSeconds = 2;
constexpr int probesPerPlacement = 300;
constexpr double goalRatio = 1.15;
constexpr double goalP99Ratio = 2;

struct Tally {
    std::vector<double> latencies;  // us, delivery to the frame in the host's destination
    std::vector<double> waits;      // us, delivery to the return of the producer wait (direct client)
    std::vector<double> copies;     // us, the copy after it (direct client)
    int failedCalls = 0;
    int badFrames = 0;
    int staleFrames = 0;
};

// Checks the frame in the host's destination and keeps the figures of a
// frame past the slice's warm-up.
void countFrame(const PageBuffer& destination, int64_t copied, int index, uint64_t& lastFrame, Tally& tally) {
    const auto number = SimCti::verifyFrame(destination.data(), destination.size());
    if (!number) {
        ++tally.badFrames;
        return;
    }
    if (*number <= lastFrame) ++tally.staleFrames;
    lastFrame = *number;
    if (index < warmUpFrames) return;
    const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(destination.data()));
    tally.latencies.push_back(static_cast<double>(copied - delivered) / 1000.0);
}

// The camera's side in passive mode: each requested frame is delivered a
// millisecond later, when the host has long been waiting for it, as a frame
// of an external trigger would come.
class ExternalTrigger {
public:
    explicit ExternalTrigger(SimCti::Client& sim) : sim_(sim), thread_([this] { run(); }) {}
    ~ExternalTrigger() {
        requests_.store(stopRequest);
        requests_.notify_one();
        thread_.join();
    }
    ExternalTrigger(const ExternalTrigger&) = delete;
    ExternalTrigger& operator=(const ExternalTrigger&) = delete;

    void request() {
        requests_.fetch_add(1);
        requests_.notify_one();
    }

private:
    static constexpr int64_t stopRequest = -1;

    void run() {
        int64_t served = 0;
        for (;;) {
            int64_t wanted = requests_.load();
            while (wanted == served) {
                requests_.wait(wanted);
                wanted = requests_.load();
            }
            if (wanted == stopRequest) return;
            Platform::sleepMilliseconds(1);
            try {
                sim_.command("push");
            } catch (const std::exception&) {
                // The host's wait ends by its time-out and counts as failed.
            }
            ++served;
        }
    }

    SimCti::Client& sim_;
    std::atomic<int64_t> requests_{0};
    std::thread thread_;
};

// One slice of the library: Corvane_SetTriggerSoftware into the host's destination.
void librarySlice(bool passive, ExternalTrigger* externalTrigger, PageBuffer& destination, Tally& tally) {
    LiveCamera camera(passive);
    camera.useSoftwareTrigger();
    camera.start();
    uint64_t lastFrame = 0;
    const int64_t start = nowNanoseconds();
    for (int i = 0; i < warmUpFrames + framesPerSlice && secondsSince(start) < sliceBudgetSeconds; ++i) {
        if (externalTrigger != nullptr) externalTrigger->request();
        if (!camera.grab(destination.data(), destination.size())) {
            if (++tally.failedCalls > 3) break;
            continue;
        }
        countFrame(destination, nowNanoseconds(), i, lastFrame, tally);
    }
    camera.stop();
}

// One slice of the direct client: the producer wait (after its software
// trigger, or for the external one), then the copy into the host's destination.
void directSlice(const std::string& producerPath, ExternalTrigger* externalTrigger, PageBuffer& destination,
                 Tally& tally) {
    DirectClient camera(producerPath);
    camera.useSoftwareTrigger();
    camera.start();
    uint64_t lastFrame = 0;
    const int64_t start = nowNanoseconds();
    for (int i = 0; i < warmUpFrames + framesPerSlice && secondsSince(start) < sliceBudgetSeconds; ++i) {
        if (externalTrigger != nullptr) externalTrigger->request();
        const void* frame = externalTrigger != nullptr ? camera.nextFrame() : camera.triggerAndWait();
        if (frame == nullptr) {
            if (++tally.failedCalls > 3) break;
            continue;
        }
        copyBytes(destination.data(), frame, destination.size());
        const int64_t copied = nowNanoseconds();
        if (i >= warmUpFrames) {
            const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame));
            tally.waits.push_back(static_cast<double>(camera.lastWaitEnded() - delivered) / 1000.0);
            tally.copies.push_back(static_cast<double>(copied - camera.lastWaitEnded()) / 1000.0);
        }
        countFrame(destination, copied, i, lastFrame, tally);
    }
    camera.stop();
}

// The bare machine, for comparison: the wake-up probe pinned to one
// processor, then across two (the first two this process may use).
void addProbeDetails(Row& row, size_t frameBytes) {
    const std::vector<int> cpus = allowedCpus();
    std::vector<ProbePlacement> placements;
    if (!cpus.empty()) placements.push_back({cpus[0], cpus[0]});
    if (cpus.size() >= 2) placements.push_back({cpus[0], cpus[1]});
    for (const ProbePlacement& placement : placements) {
        const ProbeResult probe = probeWakeUpAndCopy(placement, frameBytes, probesPerPlacement);
        const std::string name = placement.wakerCpu == placement.sleeperCpu ? "probe on one cpu" : "probe across cpus";
        const std::string where =
            " (" + placement.text() + (probe.pinned ? "" : ", not pinned: the system refused") + ")";
        row.details.push_back({name + where + ": wake-up + copy median", probe.wakeUpAndCopy.median, "us"});
        row.details.push_back({name + " p99", probe.wakeUpAndCopy.p99, "us"});
        row.details.push_back({name + " wake-up median", probe.wakeUp.median, "us"});
    }
}

}  // namespace

Row handOffLatency(SimCti::Client& sim, bool passive) {
    Row row;
    row.key = passive ? "handoff_passive" : "handoff_software_trigger";
    row.title = passive ? "hand-off latency, passive (median)" : "hand-off latency, software trigger (median)";
    row.unit = "us";
    row.limitName = "direct client: its producer wait + copy";

    SimSettings settings;
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    applySimSettings(settings);
    PageBuffer destination(size);
    Tally library;
    Tally direct;
    {
        std::optional<ExternalTrigger> externalTrigger;
        if (passive) externalTrigger.emplace(sim);
        ExternalTrigger* trigger = externalTrigger ? &*externalTrigger : nullptr;
        for (int i = 0; i < slices && library.failedCalls <= 3 && direct.failedCalls <= 3; ++i) {
            directSlice(sim.path(), trigger, destination, direct);
            librarySlice(passive, trigger, destination, library);
        }
    }
    if (library.latencies.empty() || direct.latencies.empty()) {
        row.error = library.latencies.empty() ? "no frame reached the host" : "no frame reached the direct client";
        return row;
    }
    const Percentile::Summary<double> latency = Percentile::summarize(library.latencies);
    const Percentile::Summary<double> floor = Percentile::summarize(direct.latencies);
    row.limit = floor.median;
    row.figure = latency.median;
    row.goals = {{"median <= 1.15 x limit", row.ratio() <= goalRatio},
                 {"p99 <= 2 x direct p99", latency.p99 <= goalP99Ratio * floor.p99},
                 {"0 torn, 0 failed", library.badFrames == 0 && library.failedCalls == 0}};
    row.details = {{"min", latency.min, "us"},
                   {"p99", latency.p99, "us"},
                   {"max", latency.max, "us"},
                   {"frames", static_cast<double>(latency.count), ""},
                   {"direct p99", floor.p99, "us"},
                   {"direct wait median", Percentile::summarize(direct.waits).median, "us"},
                   {"direct copy median", Percentile::summarize(direct.copies).median, "us"},
                   {"torn", static_cast<double>(library.badFrames), ""},
                   {"stale", static_cast<double>(library.staleFrames), ""},
                   {"failed calls", static_cast<double>(library.failedCalls), ""},
                   {"direct failed calls", static_cast<double>(direct.failedCalls), ""}};
    addProbeDetails(row, size);
    return row;
}

}  // namespace Bench
