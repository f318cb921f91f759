// The rows of the benchmark table. Each one builds its own live state on the
// simulated camera, measures, and disposes of it again; a row that cannot be
// measured comes back with its error set instead of throwing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/Row.h"
#include "sim/SimClient.h"

namespace Bench {

// Frame delivery to the return of Corvane_SetTriggerSoftware, passive or
// with a software trigger, beside a client that drives the producer directly:
// its own producer wait plus its copy of the frame.
Row handOffLatency(SimCti::Client& sim, bool passive);
// Triggered frames per second of one frame size, beside a client that drives
// the producer directly and copies each frame to the host's destination.
// oneCpu: the host, the camera and the library's thread all on one processor.
Row triggeredFrameRate(SimCti::Client& sim, int width, int height, bool oneCpu = false);
// Bytes per second of the host's copy of a large frame, beside memcpy.
Row copyBandwidth(SimCti::Client& sim);
// CPU time of the whole process while acquiring with no frames and a host
// waiting, beside a budget of 0.01% of one core.
Row idleCost(SimCti::Client& sim);
// Frames reaching a host that copies as fast as it can from a free-running
// 640x480 camera, beside a direct client copying every frame.
Row freeRun(SimCti::Client& sim, int frameRate);
// Corvane_Init + Corvane_Dispose, and Corvane_CameraStart + Corvane_CameraStop,
// beside a direct client doing the same producer work (and, for the start
// and stop, one thread start and join, as the library's acquisition thread).
Row startUpInitDispose(SimCti::Client& sim);
Row startUpStartStop(SimCti::Client& sim);

struct RowSpec {
    std::string key;
    std::function<Row(SimCti::Client&)> measure;
};
// Every row, in table order.
std::vector<RowSpec> allRows();

}  // namespace Bench
