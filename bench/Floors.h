// The machine's own limits, measured in the same run as the library: what a
// frame hand-off, a copy and a thread start cost at the least.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "bench/Statistics.h"

namespace Bench {

// A thread blocked on a condition variable, woken on demand; measures the
// time from the signal to that thread running again. Kept alive through a
// row, so that the floor is measured between the row's own frames, under the
// same load.
class WakeUpProbe {
public:
    WakeUpProbe();
    ~WakeUpProbe();
    WakeUpProbe(const WakeUpProbe&) = delete;
    WakeUpProbe& operator=(const WakeUpProbe&) = delete;

    // One wake-up, in microseconds.
    double once();

private:
    enum class Turn { Sender, Sleeper, Stop };
    void sleep();

    std::mutex mutex_;
    std::condition_variable changed_;
    Turn turn_ = Turn::Sender;
    int64_t sentAt_ = 0;
    double lastMicroseconds_ = 0;
    std::thread sleeper_;
};

// Duration of one memcpy, in seconds; never optimised away.
double timedMemcpy(void* destination, const void* source, size_t size);
// Starting and joining one thread of the platform layer; in microseconds.
Summary threadStartJoinMicroseconds(int rounds);

}  // namespace Bench
