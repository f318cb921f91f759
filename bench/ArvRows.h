// The rows on Aravis's fake GigE Vision camera: arvcti.cti through the
// library beside a direct Aravis client on the same camera in the same run.
// They need root (a network namespace of their own) and Aravis.
#pragma once

#include "bench/Row.h"

namespace Bench {

// 512 x 512 Mono8 free run at 1000 fps: frames reaching the host.
Row arvFreeRun();
// Stamp of the camera to the end of the host's copy, at 100 fps.
Row arvHandOff();

}  // namespace Bench
