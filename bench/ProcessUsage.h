// CPU time and context switches of the whole process: the host's threads, the
// library's and the producer's.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace Bench {

struct Usage {
    double cpuSeconds = 0;
    int64_t contextSwitches = 0;
};

inline Usage processUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

}  // namespace Bench
