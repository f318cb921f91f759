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
    // Installs the handlers; a signal the caller ignores (a background job's
    // Ctrl-C) stays ignored. From then on a signal is only noted.
    static void install();
    // Starts the thread that runs stop once a signal came (also one that
    // came before).
    explicit StopOnSignal(std::function<void()> stop);
    // Ends the thread: once it returns, stop is not called any more.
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
