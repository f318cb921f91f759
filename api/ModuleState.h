// The state of the loaded library, shared by the exports and the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Sync.h"

namespace Vantix {

class LiveState;

struct ModuleState {
    // Owned; a raw pointer so that unloading the library leaves a live state
    // alone (the host disposes of it first). Read and written under `access`.
    LiveState* liveState = nullptr;
    std::atomic<int32_t> passiveMode{0};
    std::atomic<int32_t> useStartCycle{0};
    // CORVANE_GENAPI_DETAILS as the last successful Corvane_Init read it.
    std::atomic<bool> genapiDetails{false};

    // Corvane_Init, Corvane_Dispose, Corvane_CameraStart and
    // Corvane_CameraStop change the live state's existence or its
    // acquisition; they run one at a time, each holding this for its whole call.
    Platform::Mutex changes;
    // Guards liveState and callsInside. Every export that uses the live state
    // counts itself in for the length of its call; Dispose frees nothing
    // until the count is back at zero.
    Platform::Mutex access;
    Platform::ConditionVariable callLeft;
    int callsInside = 0;
};

// The one instance of the library.
extern ModuleState moduleState;

}  // namespace Vantix
