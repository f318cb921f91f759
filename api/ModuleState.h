// The state of the loaded library, shared by the exports and the worker.
#pragma once

#include <atomic>
#include <cstdint>

namespace Vantix {

class LiveState;

struct ModuleState {
    // Owned; a raw pointer so that unloading the library leaves a live state
    // alone (the host disposes of it first).
    LiveState* liveState = nullptr;
    int32_t passiveMode = 0;
    int32_t useStartCycle = 0;
    // The newest published frame, written by the worker: the address first,
    // then the flag (release). The frames themselves travel through the live
    // state's FrameSlot; these two tell what was published last.
    std::atomic<const void*> frameAddress{nullptr};
    std::atomic<bool> frameReady{false};
};

// The one instance of the library.
extern constinit ModuleState moduleState;

}  // namespace Vantix
