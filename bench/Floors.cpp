#include "bench/Floors.h"

#include <cstring>

#include "bench/Clock.h"

namespace Bench {

namespace {
// Called through a volatile pointer so that no copy is elided.
void* (*volatile copyFunction)(void*, const void*, size_t) = std::memcpy;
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
        if (work_ != nullptr && *work_) (*work_)();
        turn_ = Turn::Sender;
        changed_.notify_all();
    }
}

double WakeUpProbe::once(const std::function<void()>& work) {
    std::unique_lock lock(mutex_);
    // Holding the lock with the turn back here means the sleeper is blocked
    // in its wait again.
    changed_.wait(lock, [this] { return turn_ == Turn::Sender; });
    turn_ = Turn::Sleeper;
    work_ = &work;
    sentAt_ = nowNanoseconds();
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    changed_.wait(lock, [this] { return turn_ == Turn::Sender; });
    work_ = nullptr;
    return lastMicroseconds_;
}

double timedMemcpy(void* destination, const void* source, size_t size) {
    int64_t start = nowNanoseconds();
    copyFunction(destination, source, size);
    return secondsSince(start);
}

void copyBytes(void* destination, const void* source, size_t size) { copyFunction(destination, source, size); }

}  // namespace Bench
