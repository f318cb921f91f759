#include <string>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/LiveCamera.h"
#include "bench/Rows.h"
#include "tools/Percentile.h"

namespace Bench {

namespace {

constexpr int rounds = 20;

double millisecondsSince(int64_t start) { return static_cast<double>(nowNanoseconds() - start) / 1e6; }

void addSpread(Row& row, const Percentile::Summary<double>& samples) {
    row.details = {{"min", samples.min, "ms"}, {"max", samples.max, "ms"}, {"rounds", static_cast<double>(rounds), ""}};
}

}  // namespace

Row startUpInitDispose(SimCti::Client& sim) {
    Row row;
    row.key = "startup_init_dispose";
    row.title = "Corvane_Init + Corvane_Dispose (median)";
    row.unit = "ms";
    row.limitName = "direct client: load, open the modules, four buffers, the event, close";

    applySimSettings(SimSettings{});
    std::vector<double> library;
    std::vector<double> direct;
    // Taking turns, so that a change of the machine's load falls on both.
    for (int i = 0; i < rounds; ++i) {
        int64_t start = nowNanoseconds();
        {
            LiveCamera camera(false);
            camera.dispose();
        }
        library.push_back(millisecondsSince(start));
        start = nowNanoseconds();
        { DirectClient client(sim.path()); }
        direct.push_back(millisecondsSince(start));
    }
    const auto initDispose = Percentile::summarize(library);
    row.figure = initDispose.median;
    row.limit = Percentile::summarize(direct).median;
    addSpread(row, initDispose);
    return row;
}

Row startUpStartStop(SimCti::Client& sim) {
    Row row;
    row.key = "startup_start_stop";
    row.title = "Corvane_CameraStart + Corvane_CameraStop (median)";
    row.unit = "ms";
    row.limitName = "direct client: start and stop the camera and the data stream";

    applySimSettings(SimSettings{});
    std::vector<double> library;
    std::vector<double> direct;
    {
        LiveCamera camera(false);
        camera.useSoftwareTrigger();
        for (int i = 0; i < rounds; ++i) {
            const int64_t start = nowNanoseconds();
            camera.start();
            camera.stop();
            library.push_back(millisecondsSince(start));
        }
    }
    {
        DirectClient client(sim.path());
        client.useSoftwareTrigger();
        for (int i = 0; i < rounds; ++i) {
            const int64_t start = nowNanoseconds();
            client.start();
            client.stop();
            direct.push_back(millisecondsSince(start));
        }
    }
    const auto startStop = Percentile::summarize(library);
    row.figure = startStop.median;
    row.limit = Percentile::summarize(direct).median;
    addSpread(row, startStop);
    return row;
}

}  // namespace Bench
