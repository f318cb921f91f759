// CPU time and context switches of the whole process: the host's threads, the
// library's and the producer's.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace Bench {

struct Usage {
    double cpuSeconds = 0;
    // A thread that blocks (a futex wait that sleeps) switches voluntarily;
    // one preempted while runnable, involuntarily.
    int64_t voluntarySwitches = 0;
    int64_t involuntarySwitches = 0;
    int64_t contextSwitches() const { return voluntarySwitches + involuntarySwitches; }

    Usage operator-(const Usage& earlier) const {
        return {cpuSeconds - earlier.cpuSeconds, voluntarySwitches - earlier.voluntarySwitches,
                involuntarySwitches - earlier.involuntarySwitches};
    }
    Usage& operator+=(const Usage& more) {
        cpuSeconds += more.cpuSeconds;
        voluntarySwitches += more.voluntarySwitches;
        involuntarySwitches += more.involuntarySwitches;
        return *this;
    }
};

inline Usage processUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

}  // namespace Bench
