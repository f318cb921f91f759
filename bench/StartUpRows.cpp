#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/LiveCamera.h"
#include "bench/Rows.h"
#include "tools/Percentile.h"

namespace Bench {

namespace {

// One thread start, the thread parked on a condition variable, woken and
// joined: what the library's acquisition thread costs a start and a stop.
void startAndJoinParkedThread() {
    std::mutex mutex;
    std::condition_variable changed;
    bool parked = false;
    bool release = false;
    std::thread parking([&] {
        std::unique_lock<std::mutex> lock(mutex);
        parked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return parked; });
        release = true;
    }
    changed.notify_all();
    parking.join();
}

constexpr int rounds = 20;
constexpr double startStopGoalRatio = 1.5;

// Times everything the callable does, including the destructors of objects it creates; 2,500,000
// ns come back as 2.5.
template <typename Work>
double millisecondsOf(Work work) {
    const int64_t start = nowNanoseconds();
    work();
    return static_cast<double>(nowNanoseconds() - start) / 1e6;
}

// Assigns the whole details list, so further details have to be appended after this call.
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
        // Construction, dispose and destruction all fall inside the measured time, as they do for
        // the direct client below.
        library.push_back(millisecondsOf([] { LiveCamera(false).dispose(); }));
        direct.push_back(millisecondsOf([&] { DirectClient client(sim.path()); }));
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
    row.limitName = "direct client: start and stop the camera and the data stream, + one thread start and join";

    applySimSettings(SimSettings{});
    std::vector<double> library;
    std::vector<double> direct;
    std::vector<double> thread;
    std::vector<double> limit;
    {
        // Both live at once, so that their rounds take turns under the same load.
        LiveCamera camera(false);
        camera.useSoftwareTrigger();
        DirectClient client(sim.path());
        client.useSoftwareTrigger();
        for (int i = 0; i < rounds; ++i) {
            library.push_back(millisecondsOf([&] {
                camera.start();
                camera.stop();
            }));
            direct.push_back(millisecondsOf([&] {
                client.start();
                client.stop();
            }));
            // The library starts an acquisition thread and joins it again
            // once it has gone to sleep; a client that starts none, or one
            // whose thread exits at once, is not its limit.
            thread.push_back(millisecondsOf(startAndJoinParkedThread));
            limit.push_back(direct.back() + thread.back());
        }
    }
    const auto startStop = Percentile::summarize(library);
    row.figure = startStop.median;
    row.limit = Percentile::summarize(limit).median;
    row.goals = {{"<= 1.5 x limit", row.ratio() <= startStopGoalRatio}};
    addSpread(row, startStop);
    row.details.push_back({"direct start + stop median", Percentile::summarize(direct).median, "ms"});
    row.details.push_back({"thread start + join median", Percentile::summarize(thread).median, "ms"});
    return row;
}

}  // namespace Bench
