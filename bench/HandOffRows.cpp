#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "platform/Platform.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {
constexpr int warmUpFrames = 20;
constexpr int maximumFrames = 3000;
constexpr double timeBudgetSeconds = 8;
constexpr double targetDistanceMicroseconds = 50;
constexpr double targetP99Microseconds = 1000;

// The producer's own hand-off: delivery to the return of a client's wait in
// the producer, for a client driving it directly (the first of the two
// hops a frame takes through the library: producer to worker, worker to host).
Summary directDeliveryMicroseconds(const std::string& producerPath, int frames) {
    DirectClient camera(producerPath);
    std::vector<double> samples;
    for (int i = 0; i < frames; ++i) {
        const void* frame = camera.triggerAndWait();
        if (frame == nullptr) break;
        const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame));
        samples.push_back(static_cast<double>(camera.lastWaitEnded() - delivered) / 1000.0);
    }
    return summarize(std::move(samples));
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
        std::optional<ExternalTrigger> externalTrigger;
        if (passive) externalTrigger.emplace(sim);
        const int64_t start = nowNanoseconds();
        for (int i = 0; i < warmUpFrames + maximumFrames && secondsSince(start) < timeBudgetSeconds; ++i) {
            if (externalTrigger) externalTrigger->request();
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
    const Summary direct = directDeliveryMicroseconds(sim.path(), 500);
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
                   {"producer to a waiting client median", direct.median, "us"},
                   {"torn", static_cast<double>(badFrames), ""},
                   {"stale", static_cast<double>(staleFrames), ""},
                   {"failed calls", static_cast<double>(failedCalls), ""}};
    return row;
}

}  // namespace Bench
