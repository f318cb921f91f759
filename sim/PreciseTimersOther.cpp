#include "sim/PreciseTimers.h"

namespace SimCti {

// Elsewhere the system's own timer resolution is kept.
void usePreciseTimers() {}

}  // namespace SimCti
