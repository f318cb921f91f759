// One export's use of the live state. While a use lasts, Corvane_Dispose
// frees nothing: it takes the live state away from new calls at once, ends
// their frame waits, and then waits for the uses still inside to end.
#pragma once

#include "api/LiveState.h"

namespace Vantix {

class LiveStateUse {
public:
    // Throws client_error naming exportName when there is no live state.
    explicit LiveStateUse(const char* exportName);
    ~LiveStateUse();
    LiveStateUse(const LiveStateUse&) = delete;
    LiveStateUse& operator=(const LiveStateUse&) = delete;

    LiveState& state() const { return *state_; }

private:
    LiveState* state_;
};

}  // namespace Vantix
