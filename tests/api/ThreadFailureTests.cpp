// Corvane_CameraStart when the system refuses the worker thread. This program
// holds the library's code itself, so that the test reaches the platform
// layer the library creates its threads with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ThreadStartFailures.h"
#include "sim/SimFrame.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

// Leaves no requested failure behind for the next test.
class CameraApiThreadFailure : public CameraApi {
protected:
    void TearDown() override {
        Platform::failThreadStartsForTesting(0);
        CameraApi::TearDown();
    }
};

TEST_F(CameraApiThreadFailure, AFailedThreadCreationIsReportedAndAcquisitionStopped) {
    init(0);
    triggerOn();
    sim->resetCallLog();
    Platform::failThreadStartsForTesting(1);
    const Printed printed = capture([] { return Corvane_CameraStart(); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output,
              "Corvane_CameraStart: cannot create the acquisition thread; acquisition stopped again");
    EXPECT_EQ(sim->callLog(), (std::vector<std::string>{
                                  "GenapiGetInteger DS1 \"PayloadSize\" = 0",
                                  "GenapiExecuteCommand PORT1 \"AcquisitionStart\" = 0",
                                  "DSStartAcquisition DS1 flags=0 count=18446744073709551615 = 0",
                                  "DSStopAcquisition DS1 flags=0 = 0",
                                  "GenapiExecuteCommand PORT1 \"AcquisitionStop\" = 0",
                              }));
    // Not acquiring: a frame request fails at once instead of waiting.
    char destination[16];
    EXPECT_EQ(capture([&] { return Corvane_SetTriggerSoftware(destination, sizeof destination); }).result, -1);
    // The next start works.
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame(smallFrameBytes);
    ASSERT_EQ(Corvane_SetTriggerSoftware(frame.data(), smallFrameBytes), 0);
    EXPECT_EQ(SimCti::verifyFrame(frame.data(), frame.size()), std::optional<uint64_t>(1));
    EXPECT_EQ(Corvane_CameraStop(), 0);
}

}  // namespace
}  // namespace ApiTest
