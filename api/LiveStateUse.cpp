/*
 * Counts a call in on construction and out on destruction, under the lock that guards the live
 * state pointer.
 */
#include "api/LiveStateUse.h"

#include <mutex>
#include <string>

#include "api/ModuleState.h"
#include "gentl/Errors.h"

namespace Vantix {

LiveStateUse::LiveStateUse(const char* exportName) {
    std::lock_guard<Platform::Mutex> guard(moduleState.access);
    if (moduleState.liveState == nullptr) {
        // Thrown before the count rises; the destructor then never runs, so the count stays
        // balanced.
        throw Corvane::client_error(std::string(exportName) + ": no live state (call Corvane_Init first)");
    }
    state_ = moduleState.liveState;
    ++moduleState.callsInside;
}

LiveStateUse::~LiveStateUse() {
    {
        std::lock_guard<Platform::Mutex> guard(moduleState.access);
        --moduleState.callsInside;
    }
    // Notified after unlocking, so a woken waiter does not block on this thread.
    moduleState.callLeft.notify_all();
}

}  // namespace Vantix
