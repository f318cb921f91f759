// How long a frame request waits, from the CORVANE_FRAME_TIMEOUT_MS value
// and whether the library commands the frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "api/FrameTimeout.h"

namespace ApiTest {
namespace {

struct TimeoutCase {
    std::optional<std::string> value;
    bool commandsFrames;
    uint64_t milliseconds;  // 0: no bound
};

TEST(FrameTimeout, UnsetMeansFiveSecondsWhenCommandingAndNoBoundWhenPassive) {
    const TimeoutCase cases[] = {
        {std::nullopt, true, 5000}, {std::nullopt, false, 0}, {"0", true, 0},
        {"0", false, 0},            {"250", false, 250},      {"4294967295", true, 4294967295u},
        // Any whole number: beyond 32 bits, and beyond 64 (the longest there is).
        {"4294967296", true, 4294967296u},
        {"18446744073709551615", false, UINT64_MAX},
        {"99999999999999999999999", true, UINT64_MAX},
        {"000000000000000000000000000007", true, 7},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset") + (c.commandsFrames ? ", commanding" : ", passive"));
        EXPECT_EQ(Vantix::frameTimeoutMilliseconds(c.value, c.commandsFrames), c.milliseconds);
    }
}

}  // namespace
}  // namespace ApiTest
