/*
 * Builds the ordered list of benchmark rows, pairing each key with a closure that performs the
 * measurement. Building the list measures nothing: a row runs only when its closure is called with
 * a simulator client. The order of the pushes is the order of the table.
 */
#include "bench/ArvRows.h"
#include "bench/Rows.h"

namespace Bench {

namespace {

// The frame-size sweep, triggered; 64x64 and 640x480 are goals of their own.
constexpr int squareSizes[] = {64, 256, 1024, 2048, 5120};
// The free-run sweep at 640x480, frames per second.
constexpr int frameRates[] = {100, 500, 1000, 2000, 5000, 10000, 20000, 50000};

void addSizeSweep(std::vector<RowSpec>& rows) {
    auto add = [&rows](int width, int height) {
        // Width and height are captured by value because the closure runs long after this call has
        // returned; references would dangle.
        rows.push_back({"triggered_rate_" + std::to_string(width) + "x" + std::to_string(height),
                        [width, height](SimCti::Client& sim) { return triggeredFrameRate(sim, width, height); }});
    };
    for (int side : squareSizes) {
        add(side, side);
        // 640x480 is 307200 pixels, so it belongs between 256x256 (65536) and 1024x1024 (1048576).
        if (side == 256) add(640, 480);  // in order of pixels per frame
    }
    // Same frame size as the sweep's first row, but with oneCpu set, so it needs a key of its own.
    rows.push_back({"triggered_rate_64x64_one_cpu",
                    [](SimCti::Client& sim) { return triggeredFrameRate(sim, 64, 64, true); }});
}

}  // namespace

std::vector<RowSpec> allRows() {
    std::vector<RowSpec> rows = {
        {"handoff_passive", [](SimCti::Client& sim) { return handOffLatency(sim, true); }},
        {"handoff_software_trigger", [](SimCti::Client& sim) { return handOffLatency(sim, false); }},
    };
    addSizeSweep(rows);
    rows.push_back({"copy_bandwidth", copyBandwidth});
    rows.push_back({"idle_cost", idleCost});
    for (int rate : frameRates) {
        // The rate is copied into the closure, since the loop variable is gone when the row runs;
        // 500 gives the key "free_run_500fps".
        rows.push_back({"free_run_" + std::to_string(rate) + "fps",
                        [rate](SimCti::Client& sim) { return freeRun(sim, rate); }});
    }
    rows.push_back({"startup_init_dispose", startUpInitDispose});
    rows.push_back({"startup_start_stop", startUpStartStop});
    // Rows on other producers follow the simulated producer's.
    rows.push_back({"arvcti_free_run", [](SimCti::Client&) { return arvFreeRun(512, 512, 9000); }});
    rows.push_back({"arvcti_free_run_2048_mtu9000", [](SimCti::Client&) { return arvFreeRun(2048, 2048, 9000); }});
    // Differs from the row above only in the last argument, so the two can be compared directly.
    rows.push_back({"arvcti_free_run_2048_mtu1500", [](SimCti::Client&) { return arvFreeRun(2048, 2048, 1500); }});
    rows.push_back({"arvcti_handoff", [](SimCti::Client&) { return arvHandOff(); }});
    return rows;
}

}  // namespace Bench
