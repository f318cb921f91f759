// Ctrl-C and termination requests for the grab tool. The first one runs the
// stop action on a thread of its own, so that a frame call waiting on the
// main thread ends at once (the action stops the camera); a second Ctrl-C
// ends the process at once, for a stop that does not come.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace GrabTool {

class StopOnSignal {
public:
    // Installs the handlers (a signal the caller ignores stays ignored) and
    // starts the thread that runs stop after the first signal.
    explicit StopOnSignal(std::function<void()> stop);
    // Ends the thread; the handlers stay, so a late signal still only asks
    // for a stop.
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // The number of the first stop signal, 0 while none came.
    static int signalNumber();

private:
    void watch();

    std::function<void()> stop_;
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};

}  // namespace GrabTool
