#include "tools/GrabStatistics.h"

#include <algorithm>
#include <cstdio>

namespace GrabTool {

LatencySummary summarizeLatencies(std::vector<int64_t>& nanoseconds) {
    LatencySummary summary;
    summary.count = static_cast<int64_t>(nanoseconds.size());
    if (nanoseconds.empty()) return summary;
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    summary.minimum = nanoseconds.front();
    summary.maximum = nanoseconds.back();
    summary.median = n % 2 == 1 ? nanoseconds[n / 2]
                                : nanoseconds[n / 2 - 1] + (nanoseconds[n / 2] - nanoseconds[n / 2 - 1]) / 2;
    // Nearest rank ceil(0.99 n), in integers so that 100 values give rank 99.
    const size_t rank = (99 * n + 99) / 100;
    summary.percentile99 = nanoseconds[rank - 1];
    return summary;
}

std::string summaryText(int64_t frames, int64_t elapsedNanoseconds, const LatencySummary& latency) {
    char line[256];
    std::string text;
    std::snprintf(line, sizeof line, "frames: %lld\n", static_cast<long long>(frames));
    text += line;
    if (frames == 0) return text;
    const double seconds = static_cast<double>(elapsedNanoseconds) / 1e9;
    std::snprintf(line, sizeof line, "elapsed: %.3f s\n", seconds);
    text += line;
    const double rate = elapsedNanoseconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    std::snprintf(line, sizeof line, "frame rate: %.1f frames/s\n", rate);
    text += line;
    auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
    std::snprintf(line, sizeof line, "latency (ms): min %.3f median %.3f p99 %.3f max %.3f\n", ms(latency.minimum),
                  ms(latency.median), ms(latency.percentile99), ms(latency.maximum));
    text += line;
    return text;
}

}  // namespace GrabTool
