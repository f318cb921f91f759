// The summary of a grab: frame rate and the latency of each frame request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GrabTool {

struct LatencySummary {
    int64_t count = 0;
    // Nanoseconds; all 0 when count is 0.
    int64_t minimum = 0;
    int64_t median = 0;      // the middle value; the mean of the two middle ones for an even count
    int64_t percentile99 = 0;  // nearest rank: the smallest value with 99 % of the values at or below it
    int64_t maximum = 0;
};

// Summarises latencies in nanoseconds; the vector is sorted in place.
LatencySummary summarizeLatencies(std::vector<int64_t>& nanoseconds);

// The summary lines printed at the end of a grab. elapsedNanoseconds is the
// time spent grabbing (saving files excluded); frames may be 0.
std::string summaryText(int64_t frames, int64_t elapsedNanoseconds, const LatencySummary& latency);

}  // namespace GrabTool
