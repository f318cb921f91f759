// The camera thread's timed waits must end when a frame is due, not tens of
// microseconds later, or the simulated camera is slower than the library it
// is there to measure.
#pragma once

namespace SimCti {

// Asks the system to end the calling thread's timed waits as close to their
// deadline as it can.
void usePreciseTimers();

}  // namespace SimCti
