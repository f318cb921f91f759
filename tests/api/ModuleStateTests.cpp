// The library's own state as the worker and the frame hand-off leave it. This
// program holds the library's code, so the module-wide values can be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api/ModuleState.h"
#include "sim/SimFrame.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

using Vantix::moduleState;

// frameAddress names the newest published frame; frameReady tells whether it
// waits untaken. Neither survives its live state.
TEST_F(CameraApi, FrameAddressAndReadyFlagFollowThePublishedFrame) {
    init(1);
    triggerOn();
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_FALSE(moduleState.frameReady.load());
    std::vector<const void*> addresses;
    for (size_t frame = 1; frame <= 2; ++frame) {
        sim->command("push");
        waitUntilWorkerPublished(*sim, frame);
        EXPECT_TRUE(moduleState.frameReady.load());
        const void* address = moduleState.frameAddress.load();
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(SimCti::verifyFrame(address, smallFrameBytes), std::optional<uint64_t>(frame));
        addresses.push_back(address);
        std::vector<unsigned char> copy(smallFrameBytes);
        ASSERT_EQ(Corvane_SetTriggerSoftware(copy.data(), smallFrameBytes), 0);
        EXPECT_FALSE(moduleState.frameReady.load());
        EXPECT_EQ(moduleState.frameAddress.load(), address);
    }
    EXPECT_NE(addresses[0], addresses[1]) << "the second frame fills the next buffer";

    sim->command("push");
    waitUntilWorkerPublished(*sim, 3);
    ASSERT_EQ(Corvane_Dispose(), 0);
    EXPECT_EQ(moduleState.frameAddress.load(), nullptr);
    EXPECT_FALSE(moduleState.frameReady.load());
}

}  // namespace
}  // namespace ApiTest
