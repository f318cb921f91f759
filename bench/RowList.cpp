#include "bench/ArvRows.h"
#include "bench/Rows.h"

namespace Bench {

std::vector<RowSpec> allRows() {
    return {
        {"handoff_passive", [](SimCti::Client& sim) { return handOffLatency(sim, true); }},
        {"handoff_software_trigger", [](SimCti::Client& sim) { return handOffLatency(sim, false); }},
        {"triggered_frame_rate", triggeredFrameRate},
        {"copy_bandwidth", copyBandwidth},
        {"idle_cost", idleCost},
        {"free_run_throughput", freeRunThroughput},
        {"startup_init_dispose", startUpInitDispose},
        {"startup_start_stop", startUpStartStop},
        {"arvcti_free_run", [](SimCti::Client&) { return arvFreeRun(); }},
        {"arvcti_handoff", [](SimCti::Client&) { return arvHandOff(); }},
    };
}

}  // namespace Bench
