/*
 * Lets one library call at a time have the turn and the output catcher, with page calls ahead of
 * frame calls. A mutex alone promises no order, and the grabbing thread could take the turn again
 * right after giving it up. So page calls are counted in waiting_ from their arrival to their end,
 * and a frame call first waits for that count to reach zero.
 */
#include "tools/view/LibraryCalls.h"

#include <thread>

#include "tools/GenapiCodes.h"

namespace ViewTool {

// The caller must hold turn_, since there is a single output_ for all calls.
CallResult LibraryCalls::caught(const std::function<int()>& call) {
    output_.begin();
    const int result = call();
    const std::string message = output_.end();
    return {result == 0, result == 0 ? std::string() : GrabTool::explainGenapiCode(message)};
}

void LibraryCalls::pageCallArrives() {
    std::lock_guard<std::mutex> lock(waitingLock_);
    ++waiting_;
}

void LibraryCalls::pageCallLeaves() {
    {
        std::lock_guard<std::mutex> lock(waitingLock_);
        --waiting_;
    }
    noneWaiting_.notify_all();
}

CallResult LibraryCalls::run(const std::function<int()>& call) {
    pageCallArrives();
    CallResult result;
    {
        std::lock_guard<std::mutex> lock(turn_);
        result = caught(call);
    }
    pageCallLeaves();
    return result;
}

CallResult LibraryCalls::runCutting(const std::function<int()>& call, std::chrono::milliseconds patience) {
    pageCallArrives();
    CallResult result;
    // Polled rather than a timed lock, which ThreadSanitizer does not follow.
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    bool turn = turn_.try_lock();
    while (!turn && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        turn = turn_.try_lock();
    }
    if (turn) {
        result = caught(call);
        turn_.unlock();
    } else {
        // Does not go through caught(), because output_ is in use by the call that holds the turn.
        result.ok = call() == 0;
        if (!result.ok) result.message = "the call failed; its message went to the frame call under way";
    }
    pageCallLeaves();
    return result;
}

CallResult LibraryCalls::runFrameCall(const std::function<int()>& call) {
    {
        std::unique_lock<std::mutex> lock(waitingLock_);
        // A page call that arrives after this test may find the turn taken, but then waits for
        // this one frame call, as the next one sees the count.
        noneWaiting_.wait(lock, [this] { return waiting_ == 0; });
    }
    std::lock_guard<std::mutex> lock(turn_);
    return caught(call);
}

}  // namespace ViewTool
