#include "sim/PreciseTimers.h"

#include <sys/prctl.h>

namespace SimCti {

// The default timer slack of 50 us delays every wake-up of the thread.
void usePreciseTimers() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace SimCti
