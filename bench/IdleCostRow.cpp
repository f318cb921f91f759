/*
 * Measures what the process costs while a second thread is blocked in a frame grab and no frame
 * arrives. CPU use is sampled on both sides of a fixed window, then one pushed frame releases the
 * thread so it can be joined. The row counts only if the grab was still blocked when the window
 * closed.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "bench/Clock.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/ProcessUsage.h"
#include "bench/Rows.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace Bench {

namespace {

// At 0.01% of a core, a 3 s window leaves 0.3 ms of CPU time for the whole process.
constexpr uint32_t windowMilliseconds = 3000;
constexpr double budgetPercent = 0.01;

}  // namespace

Row idleCost(SimCti::Client& sim) {
    Row row;
    row.key = "idle_cost";
    row.title = "idle cost, acquiring, no frames, host waiting";
    row.unit = "% of a core";
    row.limitName = "budget";
    row.limit = budgetPercent;

    applySimSettings(SimSettings{});
    // The host's wait must outlast the window.
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "30000");
    LiveCamera camera(true);
    // Back to the bound set by prepareEnvironment, so cameras created after this row don't inherit
    // the long wait.
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "5000");
    camera.useSoftwareTrigger();
    camera.start();

    const size_t size = 640 * 480;
    PageBuffer frame(size);
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false};
    std::thread host([&] {
        waiting = true;
        camera.grab(frame.data(), size);
        returned = true;
    });
    while (!waiting) std::this_thread::yield();
    // Let the host settle into its wait before the window opens.
    Platform::sleepMilliseconds(200);

    const Usage before = processUsage();
    const int64_t start = nowNanoseconds();
    Platform::sleepMilliseconds(windowMilliseconds);
    const Usage after = processUsage();
    const double seconds = secondsSince(start);
    // Must be read before the push, because the released grab sets the flag too.
    const bool hostWaitedThroughout = !returned;

    sim.command("push");  // releases the host
    // Joined ahead of the early return below: destroying a joinable std::thread ends the process.
    host.join();
    camera.stop();

    if (!hostWaitedThroughout) {
        row.error = "the host's wait ended before the window closed";
        return row;
    }
    // For example, 0.15 ms of CPU time over 3 s gives 0.005.
    row.figure = (after.cpuSeconds - before.cpuSeconds) / seconds * 100;
    row.goals = {{"< 0.01% of a core", row.figure < budgetPercent}};
    row.details = {{"CPU time", (after.cpuSeconds - before.cpuSeconds) * 1000, "ms"},
                   {"window", seconds, "s"},
                   {"context switches per second", static_cast<double>(after.contextSwitches() - before.contextSwitches()) / seconds, ""}};
    return row;
}

}  // namespace Bench
