/*
 * Measures what waking a thread and copying a frame cost on this machine, and provides the plain
 * copies other measurements use. probeWakeUpAndCopy() starts a waker thread that owns a Sleeper;
 * the two alternate through turn_ under one mutex, so the frame is never written while the waker
 * reads it. The waker collects the times of each round, and they are summarised once it has been
 * joined.
 */
#include "bench/Floors.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Affinity.h"
#include "bench/Clock.h"
#include "bench/PageBuffer.h"
#include "platform/Platform.h"

namespace Bench {

namespace {

// Called through a volatile pointer so that no copy is elided.
void* (*volatile copyFunction)(void*, const void*, size_t) = std::memcpy;

// The sleeper's side of one probe: a thread blocked on a condition variable
// until the waker's turn is handed to it.
class Sleeper {
public:
    // The new thread pins itself before its first wait. Both threads only ever set the flag to
    // false, so one refusal is enough to mark the whole probe.
    Sleeper(int cpu, const PageBuffer& pattern, PageBuffer& frame, std::atomic<bool>& pinned)
        : pattern_(pattern), frame_(frame), thread_([this, cpu, &pinned] {
              if (!pinCurrentThread(cpu)) pinned = false;
              run();
          }) {}
    ~Sleeper() {
        {
            // Changed under the mutex, so the sleeper cannot miss it between testing its condition
            // and going to sleep.
            std::lock_guard lock(mutex_);
            turn_ = Turn::Stop;
        }
        changed_.notify_all();
        thread_.join();
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    // Wakes the sleeper and returns, once it wrote the frame, how long its
    // wake-up took, in microseconds.
    double wake() {
        std::unique_lock lock(mutex_);
        turn_ = Turn::Sleeper;
        sentAt_ = nowNanoseconds();
        // Unlocked before the signal, so the sleeper does not wake just to block on a mutex held
        // here. If it finishes before the lock is taken again, the wait below returns at once.
        lock.unlock();
        changed_.notify_all();
        lock.lock();
        changed_.wait(lock, [this] { return turn_ == Turn::Waker; });
        return wakeUpMicroseconds_;
    }

private:
    enum class Turn { Waker, Sleeper, Stop };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return turn_ != Turn::Waker; });
            if (turn_ == Turn::Stop) return;
            // Read before the copy, so writing the frame is not part of the wake-up time; 5000 ns
            // become 5 us.
            wakeUpMicroseconds_ = static_cast<double>(nowNanoseconds() - sentAt_) / 1000.0;
            copyBytes(frame_.data(), pattern_.data(), frame_.size());
            turn_ = Turn::Waker;
            changed_.notify_all();
        }
    }

    const PageBuffer& pattern_;
    PageBuffer& frame_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Turn turn_ = Turn::Waker;
    int64_t sentAt_ = 0;
    double wakeUpMicroseconds_ = 0;
    // Declared last, so it is constructed after the mutex, the condition and the turn, which the
    // thread uses straight away.
    std::thread thread_;
};

}  // namespace

std::string ProbePlacement::text() const {
    if (wakerCpu == sleeperCpu) return "both threads on cpu " + std::to_string(wakerCpu);
    return "waker cpu " + std::to_string(wakerCpu) + ", sleeper cpu " + std::to_string(sleeperCpu);
}

ProbeResult probeWakeUpAndCopy(const ProbePlacement& placement, size_t frameBytes, int probes) {
    PageBuffer pattern(frameBytes);
    for (size_t i = 0; i < frameBytes; ++i) pattern.data()[i] = static_cast<unsigned char>(i & 0xFF);
    PageBuffer frame(frameBytes);
    PageBuffer destination(frameBytes);
    std::atomic<bool> pinned{true};
    std::vector<double> wakeUps;
    std::vector<double> copies;
    std::vector<double> sums;
    std::thread waker([&] {
        if (!pinCurrentThread(placement.wakerCpu)) pinned = false;
        // Lives inside the waker's function, so its thread has ended too when the join below
        // returns and the pinned flag is final.
        Sleeper sleeper(placement.sleeperCpu, pattern, frame, pinned);
        for (int i = 0; i < probes; ++i) {
            Platform::sleepMilliseconds(1);
            const double wakeUp = sleeper.wake();
            const double copy = timedMemcpy(destination.data(), frame.data(), frameBytes) * 1e6;
            wakeUps.push_back(wakeUp);
            copies.push_back(copy);
            // Summed per round, since medians do not add up: wake-ups of 1, 2, 9 and copies of 9,
            // 1, 2 both have median 2, yet their sums 10, 3, 11 have median 10.
            sums.push_back(wakeUp + copy);
        }
    });
    waker.join();
    ProbeResult result;
    result.pinned = pinned;
    result.wakeUp = Percentile::summarize(std::move(wakeUps));
    result.copy = Percentile::summarize(std::move(copies));
    result.wakeUpAndCopy = Percentile::summarize(std::move(sums));
    return result;
}

double timedMemcpy(void* destination, const void* source, size_t size) {
    int64_t start = nowNanoseconds();
    copyFunction(destination, source, size);
    return secondsSince(start);
}

void copyBytes(void* destination, const void* source, size_t size) { copyFunction(destination, source, size); }

}  // namespace Bench
