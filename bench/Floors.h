// The machine's own limits, measured in the same run as the library: what a
// thread hand-off and a copy cost at the least.
#pragma once

#include <cstddef>
#include <string>

#include "tools/Percentile.h"

namespace Bench {

// Where the wake-up probe's two threads run: the waker (which then copies
// the frame, as the host does) and the sleeper (which writes the frame, as
// the producer does). The scheduler's choice between one processor and two
// changes the figure several times over, so the probe is pinned.
struct ProbePlacement {
    int wakerCpu = 0;
    int sleeperCpu = 0;
    std::string text() const;
};

struct ProbeResult {
    bool pinned = false;  // false when the system refused the placement
    Percentile::Summary<double> wakeUp;         // us, signal to the sleeper running
    Percentile::Summary<double> copy;           // us, the waker's copy of the frame
    Percentile::Summary<double> wakeUpAndCopy;  // us, both, per probe
};

// `probes` rounds, each after the sleeper slept a millisecond (as long as
// the library's waiting thread between two frames; a processor idle that
// long wakes slower than one idle for microseconds): the waker signals a
// condition variable, the sleeper writes a frame of `frameBytes` (one copy
// from a template) and hands back, the waker copies that frame into a
// destination. Runs on threads of its own, pinned as `placement` says.
ProbeResult probeWakeUpAndCopy(const ProbePlacement& placement, size_t frameBytes, int probes);

// Duration of one memcpy, in seconds; never optimised away.
double timedMemcpy(void* destination, const void* source, size_t size);
// Fills `size` bytes as the simulated producer fills a frame: one memcpy
// from a template; never optimised away.
void copyBytes(void* destination, const void* source, size_t size);

}  // namespace Bench
