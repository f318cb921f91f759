// The producer's bookkeeping that outlives GCInitLib/GCCloseLib: call log,
// injected faults, trace records and handle labels. Only "reset" clears them.
#pragma once

#include "sim/CallLog.h"
#include "sim/Faults.h"
#include "sim/Labels.h"
#include "producer-common/TraceStore.h"

namespace SimCti {

struct Services {
    CallLog log;
    Faults faults;
    ProducerCommon::TraceStore traces;
    Labels labels;
};

Services& services();

}  // namespace SimCti
