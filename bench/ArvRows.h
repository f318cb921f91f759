// The rows on Aravis's fake GigE Vision camera: arvcti.cti through the
// library beside a direct Aravis client on the same camera in the same run.
// They need root (a network namespace of their own) and Aravis.
#pragma once

#include "bench/Row.h"

namespace Bench {

// Free run at the camera's highest rate (1000 fps at 512 x 512) on a link
// of this MTU: frames reaching the host, CPU per frame, latency.
Row arvFreeRun(int width, int height, int mtu);
// Stamp of the camera to the end of the host's copy, at 100 fps.
Row arvHandOff();

}  // namespace Bench
