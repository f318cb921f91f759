#include <string>
#include <vector>

#include "bench/Clock.h"
#include "bench/Floors.h"
#include "bench/LiveCamera.h"
#include "bench/Rows.h"
#include "gentl/ProducerApi.h"
#include "platform/Platform.h"

namespace Bench {

namespace {

constexpr int rounds = 20;

double millisecondsSince(int64_t start) { return static_cast<double>(nowNanoseconds() - start) / 1e6; }

// The producer's own GCInitLib + GCCloseLib, called directly: what any
// client pays to initialise it.
Summary producerInitCloseMilliseconds(const std::string& path) {
    std::string reason;
    void* module = Platform::loadLibrary(path, reason);
    if (module == nullptr) return {};
    auto initLib = reinterpret_cast<GCInitLibFn>(Platform::findSymbol(module, "GCInitLib"));
    auto closeLib = reinterpret_cast<GCCloseLibFn>(Platform::findSymbol(module, "GCCloseLib"));
    std::vector<double> samples;
    for (int i = 0; initLib != nullptr && closeLib != nullptr && i < rounds; ++i) {
        const int64_t start = nowNanoseconds();
        if (initLib() != GC_ERR_SUCCESS) break;
        closeLib();
        samples.push_back(millisecondsSince(start));
    }
    Platform::freeLibrary(module);
    return summarize(std::move(samples));
}

}  // namespace

Row startUpInitDispose(SimCti::Client& sim) {
    Row row;
    row.key = "startup_init_dispose";
    row.title = "Corvane_Init + Corvane_Dispose (median)";
    row.unit = "ms";
    row.limitName = "producer's GCInitLib + GCCloseLib";
    row.target = "";

    applySimSettings(SimSettings{});
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const int64_t start = nowNanoseconds();
        LiveCamera camera(false);
        camera.dispose();
        samples.push_back(millisecondsSince(start));
    }
    const Summary initDispose = summarize(samples);
    const Summary producer = producerInitCloseMilliseconds(sim.path());
    row.figure = initDispose.median;
    row.limit = producer.median;
    row.details = {{"min", initDispose.min, "ms"}, {"max", initDispose.max, "ms"}, {"rounds", static_cast<double>(rounds), ""}};
    return row;
}

Row startUpStartStop(SimCti::Client&) {
    Row row;
    row.key = "startup_start_stop";
    row.title = "Corvane_CameraStart + Corvane_CameraStop (median)";
    row.unit = "ms";
    row.limitName = "thread start + join";
    row.target = "";

    applySimSettings(SimSettings{});
    std::vector<double> samples;
    {
        LiveCamera camera(false);
        camera.useSoftwareTrigger();
        for (int i = 0; i < rounds; ++i) {
            const int64_t start = nowNanoseconds();
            camera.start();
            camera.stop();
            samples.push_back(millisecondsSince(start));
        }
    }
    const Summary startStop = summarize(samples);
    const Summary thread = threadStartJoinMicroseconds(rounds);
    row.figure = startStop.median;
    row.limit = thread.median / 1000;
    row.details = {{"min", startStop.min, "ms"}, {"max", startStop.max, "ms"}, {"rounds", static_cast<double>(rounds), ""}};
    return row;
}

}  // namespace Bench
