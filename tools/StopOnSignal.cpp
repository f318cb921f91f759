#include "tools/StopOnSignal.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace {

// Written by the handler, so a lock-free atomic rather than a volatile flag.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onStopSignal(int number) {
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, number) && number == SIGINT) {
        // The second Ctrl-C: the user does not want to wait for the stop.
        std::_Exit(128 + number);
    }
    // Some systems reset the handler once it has run.
    std::signal(number, onStopSignal);
}

// How often the watcher looks for a signal: the handler may do nothing but
// store it, and a stop this much later is still at once for a person.
constexpr auto watchPeriod = std::chrono::milliseconds(10);

}  // namespace

namespace GrabTool {

void StopOnSignal::install() {
    for (int number : {SIGINT, SIGTERM}) {
        if (std::signal(number, onStopSignal) == SIG_IGN) std::signal(number, SIG_IGN);
    }
}

StopOnSignal::StopOnSignal(std::function<void()> stop) : stop_(std::move(stop)) {
    watcher_ = std::thread([this] { watch(); });
}

StopOnSignal::~StopOnSignal() {
    ending_.store(true);
    watcher_.join();
}

int StopOnSignal::signalNumber() { return firstSignal.load(); }

void StopOnSignal::watch() {
    while (!ending_.load()) {
        if (firstSignal.load() != 0) {
            stop_();
            return;
        }
        std::this_thread::sleep_for(watchPeriod);
    }
}

}  // namespace GrabTool
