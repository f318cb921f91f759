#include "bench/Floors.h"

#include <cstring>
#include <vector>

#include "bench/Clock.h"
#include "platform/Platform.h"

namespace Bench {

namespace {
// Called through a volatile pointer so that no copy is elided.
void* (*volatile copyBytes)(void*, const void*, size_t) = std::memcpy;
}  // namespace

WakeUpProbe::WakeUpProbe() : sleeper_([this] { sleep(); }) {}

WakeUpProbe::~WakeUpProbe() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return turn_ == Turn::Sender; });
        turn_ = Turn::Stop;
    }
    changed_.notify_all();
    sleeper_.join();
}

void WakeUpProbe::sleep() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return turn_ != Turn::Sender; });
        if (turn_ == Turn::Stop) return;
        lastMicroseconds_ = static_cast<double>(nowNanoseconds() - sentAt_) / 1000.0;
        turn_ = Turn::Sender;
        changed_.notify_all();
    }
}

double WakeUpProbe::once() {
    std::unique_lock lock(mutex_);
    // Holding the lock with the turn back here means the sleeper is blocked
    // in its wait again.
    changed_.wait(lock, [this] { return turn_ == Turn::Sender; });
    turn_ = Turn::Sleeper;
    sentAt_ = nowNanoseconds();
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    changed_.wait(lock, [this] { return turn_ == Turn::Sender; });
    return lastMicroseconds_;
}

double timedMemcpy(void* destination, const void* source, size_t size) {
    int64_t start = nowNanoseconds();
    copyBytes(destination, source, size);
    return secondsSince(start);
}

Summary threadStartJoinMicroseconds(int rounds) {
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        Platform::Thread thread;
        int64_t start = nowNanoseconds();
        if (!thread.start([](void*) -> uint32_t { return 1; }, nullptr)) continue;
        thread.join();
        samples.push_back(static_cast<double>(nowNanoseconds() - start) / 1000.0);
    }
    return summarize(std::move(samples));
}

}  // namespace Bench
