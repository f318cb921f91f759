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

// What to check after a frame call failed with `message`, given how many
// frames came before it; empty when there is nothing to add. Shared by the
// grab tool and the live view.
std::string failureHint(const std::string& message, int64_t framesBefore, bool passiveMode);

// What to check when frames came incomplete (packets lost on the way).
std::string incompleteFramesHint(uint64_t incomplete);

}  // namespace GrabTool
