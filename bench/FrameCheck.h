// A quick test of a simulated frame, cheap enough to run on every frame of a
// rate measurement without slowing the host down: both frame numbers and a
// few body bytes. A torn copy fails it; verifyFrame checks every byte.
#pragma once

#include <cstddef>

#include "sim/SimFrame.h"

namespace Bench {

inline bool looksIntact(const unsigned char* frame, size_t size) {
    if (size < SimCti::minimumFrameBytes) return false;
    const uint64_t number = SimCti::readLittleEndian64(frame);
    if (number == 0 || SimCti::readLittleEndian64(frame + size - SimCti::frameTrailerBytes) != number) return false;
    for (size_t index : {SimCti::frameHeaderBytes, size / 2, size - SimCti::frameTrailerBytes - 1}) {
        if (frame[index] != SimCti::frameBodyByte(index, number)) return false;
    }
    return true;
}

}  // namespace Bench
