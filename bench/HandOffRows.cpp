#include <atomic>
#include <exception>
#include <functional>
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
#include "tools/Percentile.h"

namespace Bench {

namespace {
constexpr int warmUpFrames = 20;
constexpr int maximumFrames = 3000;
constexpr double timeBudgetSeconds = 8;
constexpr double goalRatio = 1.3;
constexpr double goalP99Microseconds = 100;

// The producer's own hand-off: delivery to the return of a client's wait in
// the producer, for a client driving it directly (the first of the two
// hops a frame takes through the library: producer to worker, worker to host).
Percentile::Summary<double> directDeliveryMicroseconds(const std::string& producerPath, int frames) {
    DirectClient camera(producerPath);
    camera.useSoftwareTrigger();
    camera.start();
    std::vector<double> samples;
    for (int i = 0; i < frames; ++i) {
        const void* frame = camera.triggerAndWait();
        if (frame == nullptr) break;
        const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame));
        samples.push_back(static_cast<double>(camera.lastWaitEnded() - delivered) / 1000.0);
    }
    return Percentile::summarize(std::move(samples));
}

// The fair floor of one frame: a thread is woken that has slept since the
// frame before, as long as the library's waiting thread (a processor idle
// that long wakes slower than one idle for microseconds, so more probes per
// frame would either find a warm processor or stretch the library's own
// idle time); it writes a frame the way the producer does, and this thread
// copies that frame into the host's destination, as the library does. The
// row's floor takes the median over every frame's probe.
struct FloorSample {
    double wakeUpMicroseconds = 0;
    double copyMicroseconds = 0;
};

FloorSample measureFloor(WakeUpProbe& probe, const PageBuffer& pattern, PageBuffer& written,
                         unsigned char* destination) {
    FloorSample sample;
    sample.wakeUpMicroseconds = probe.once([&] { copyBytes(written.data(), pattern.data(), written.size()); });
    sample.copyMicroseconds = timedMemcpy(destination, written.data(), written.size()) * 1e6;
    return sample;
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
    row.limitName = "thread wake-up + memcpy of a frame another thread wrote";

    SimSettings settings;
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    applySimSettings(settings);
    PageBuffer frame(size);
    PageBuffer pattern(size);
    for (size_t i = 0; i < size; ++i) pattern.data()[i] = static_cast<unsigned char>(i & 0xFF);
    PageBuffer written(size);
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
            const FloorSample floor = measureFloor(probe, pattern, written, frame.data());
            wakeUps.push_back(floor.wakeUpMicroseconds);
            copies.push_back(floor.copyMicroseconds);
        }
        camera.stop();
    }
    const Percentile::Summary<double> direct = directDeliveryMicroseconds(sim.path(), 500);
    if (latencies.empty()) {
        row.error = "no frame arrived";
        return row;
    }
    const Percentile::Summary<double> latency = Percentile::summarize(latencies);
    const Percentile::Summary<double> wakeUp = Percentile::summarize(wakeUps);
    const Percentile::Summary<double> copy = Percentile::summarize(copies);
    row.limit = wakeUp.median + copy.median;
    row.figure = latency.median;
    row.goals = {{"median <= 1.3 x limit", row.ratio() <= goalRatio},
                 {"p99 <= 100 us", latency.p99 <= goalP99Microseconds},
                 {"0 torn, 0 failed", badFrames == 0 && failedCalls == 0}};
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
