// The machine's own limits, measured in the same run as the library: what a
// thread hand-off and a copy cost at the least.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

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

    // One wake-up, in microseconds. The woken thread then runs `work` (if
    // any) before it hands back, as a producer's thread writes a frame.
    double once(const std::function<void()>& work = {});

private:
    enum class Turn { Sender, Sleeper, Stop };
    void sleep();

    std::mutex mutex_;
    std::condition_variable changed_;
    Turn turn_ = Turn::Sender;
    int64_t sentAt_ = 0;
    double lastMicroseconds_ = 0;
    const std::function<void()>* work_ = nullptr;
    std::thread sleeper_;
};

// Duration of one memcpy, in seconds; never optimised away.
double timedMemcpy(void* destination, const void* source, size_t size);
// Fills `size` bytes as the simulated producer fills a frame: one memcpy
// from a template; never optimised away.
void copyBytes(void* destination, const void* source, size_t size);

}  // namespace Bench
