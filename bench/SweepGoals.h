// The goals shared by the rows that race the library against the direct
// client: what a frame costs the whole process (CPU time, context switches),
// and intact frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/ProcessUsage.h"
#include "bench/Row.h"

namespace Bench {

// The process's usage over the frames the host received.
struct FrameCost {
    Usage usage;
    int64_t frames = 0;

    double perFrame(double total) const { return frames > 0 ? total / static_cast<double>(frames) : 0; }
    double cpuMicroseconds() const { return perFrame(usage.cpuSeconds * 1e6); }
    double voluntarySwitches() const { return perFrame(static_cast<double>(usage.voluntarySwitches)); }
    double involuntarySwitches() const { return perFrame(static_cast<double>(usage.involuntarySwitches)); }
    double switches() const { return perFrame(static_cast<double>(usage.contextSwitches())); }
};

// A goal's factor as written: "1.1", "0.98".
inline std::string factorText(double factor) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", factor);
    return text;
}

inline Goal cpuGoal(const FrameCost& library, const FrameCost& direct, double ratio) {
    return {"CPU per frame <= " + factorText(ratio) + " x direct",
            direct.frames > 0 && library.cpuMicroseconds() <= ratio * direct.cpuMicroseconds()};
}

// Context switches per frame, voluntary and involuntary together: each one is
// a thread that blocked or was pushed off its processor for this frame.
inline Goal switchGoal(const FrameCost& library, const FrameCost& direct, double allowance) {
    return {"switches per frame <= direct + " + factorText(allowance),
            direct.frames > 0 && library.switches() <= direct.switches() + allowance};
}

inline Goal intactGoal(int64_t torn, int64_t failedCalls) { return {"0 torn, 0 failed", torn == 0 && failedCalls == 0}; }

inline void addCostDetails(Row& row, const FrameCost& library, const FrameCost& direct) {
    row.details.push_back({"CPU per frame", library.cpuMicroseconds(), "us"});
    row.details.push_back({"direct CPU per frame", direct.cpuMicroseconds(), "us"});
    row.details.push_back({"switches per frame (voluntary + involuntary)", library.switches(), ""});
    row.details.push_back({"direct switches per frame", direct.switches(), ""});
    row.details.push_back({"voluntary per frame", library.voluntarySwitches(), ""});
    row.details.push_back({"involuntary per frame", library.involuntarySwitches(), ""});
    row.details.push_back({"direct voluntary per frame", direct.voluntarySwitches(), ""});
    row.details.push_back({"direct involuntary per frame", direct.involuntarySwitches(), ""});
}

}  // namespace Bench
