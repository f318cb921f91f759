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
    uint32_t milliseconds;  // 0: no bound
};

TEST(FrameTimeout, UnsetMeansFiveSecondsWhenCommandingAndNoBoundWhenPassive) {
    const TimeoutCase cases[] = {
        {std::nullopt, true, 5000}, {std::nullopt, false, 0}, {"0", true, 0},
        {"0", false, 0},            {"250", false, 250},      {"4294967295", true, 4294967295u},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.value.value_or("unset") + (c.commandsFrames ? ", commanding" : ", passive"));
        EXPECT_EQ(Vantix::frameTimeoutMilliseconds(c.value, c.commandsFrames), c.milliseconds);
    }
}

}  // namespace
}  // namespace ApiTest
