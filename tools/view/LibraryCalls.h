// The view's library calls. The library prints a failure's message on the
// process's one standard output, which LibraryOutput catches for the length
// of a call; so calls that want their message run one at a time. The page's
// requests go before the grabbing thread's next frame call, so that a
// feature write waits for at most the frame call under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "tools/LibraryOutput.h"

namespace ViewTool {

struct CallResult {
    bool ok = false;
    std::string message;  // the library's message on failure, with the GenApi code explained
};

class LibraryCalls {
public:
    // A call made for the page.
    CallResult run(const std::function<int()>& call);
    // A call for the page that must not wait behind a long frame call (Stop,
    // which ends that wait): when the turn has not come within `patience`,
    // the call runs at once, outside the turn; its message, if any, then
    // goes to the frame call's output.
    CallResult runCutting(const std::function<int()>& call, std::chrono::milliseconds patience);
    // The grabbing thread's frame call: waits while calls for the page wait.
    CallResult runFrameCall(const std::function<int()>& call);

private:
    CallResult caught(const std::function<int()>& call);
    void pageCallArrives();
    void pageCallLeaves();

    std::mutex turn_;
    std::mutex waitingLock_;
    std::condition_variable noneWaiting_;
    int waiting_ = 0;
    GrabTool::LibraryOutput output_;
};

}  // namespace ViewTool
