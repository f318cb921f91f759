// The clock of every measurement: the same steady clock that the simulated
// producer stamps its frames with.
#pragma once

#include <chrono>
#include <cstdint>

namespace Bench {

inline int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double secondsSince(int64_t startNanoseconds) { return static_cast<double>(nowNanoseconds() - startNanoseconds) * 1e-9; }

}  // namespace Bench
