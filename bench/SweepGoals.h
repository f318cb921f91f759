// The goals shared by the rows that race the library against the direct
// client: CPU per frame of the whole process, and intact frames.
#pragma once

#include <cstdint>
#include <string>

#include "bench/Row.h"

namespace Bench {

inline constexpr double cpuGoalRatio = 1.1;

// CPU time of the whole process per frame, in microseconds.
struct CpuPerFrame {
    double library = 0;
    double direct = 0;
};

inline Goal cpuGoal(const CpuPerFrame& cpu) {
    return {"CPU per frame <= 1.1 x direct", cpu.direct > 0 && cpu.library <= cpuGoalRatio * cpu.direct};
}

inline Goal intactGoal(int64_t torn, int64_t failedCalls) { return {"0 torn, 0 failed", torn == 0 && failedCalls == 0}; }

inline void addCpuDetails(Row& row, const CpuPerFrame& cpu) {
    row.details.push_back({"CPU per frame", cpu.library, "us"});
    row.details.push_back({"direct CPU per frame", cpu.direct, "us"});
}

}  // namespace Bench
