// Frames are what they claim to be when the frame size changes after
// Corvane_Init: the start makes buffers of the new size, and a frame that
// does not fit its buffer is refused, never handed over as a good one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

struct SizeCase {
    const char* name;
    int width;
    int height;
    const char* pixelFormat;
    int bytesPerPixel;
};

class FrameSizeChange : public CameraApi, public testing::WithParamInterface<SizeCase> {};

TEST_P(FrameSizeChange, TheNextStartMakesBuffersOfTheNewSize) {
    const SizeCase& c = GetParam();
    const long long bytes = static_cast<long long>(c.width) * c.height * c.bytesPerPixel;
    init(0);
    triggerOn();
    ASSERT_EQ(Corvane_SetConfigration("PixelFormat", c.pixelFormat), 0);
    ASSERT_EQ(Corvane_SetConfigration("Width", c.width), 0);
    ASSERT_EQ(Corvane_SetConfigration("Height", c.height), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    for (uint64_t expected = 1; expected <= 6; ++expected) EXPECT_EQ(takeVerifiedFrame(bytes), expected);
    std::vector<unsigned char> destination(static_cast<size_t>(bytes) + 1);
    const Printed printed =
        capture([&] { return Corvane_SetTriggerSoftware(destination.data(), bytes + 1); });
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output, "Corvane_SetTriggerSoftware: length " + std::to_string(bytes + 1) +
                                  " exceeds the buffer size of " + std::to_string(bytes) + " bytes");
    // And back to the first size.
    ASSERT_EQ(Corvane_CameraStop(), 0);
    ASSERT_EQ(Corvane_SetConfigration("PixelFormat", "Mono8"), 0);
    ASSERT_EQ(Corvane_SetConfigration("Width", smallWidth), 0);
    ASSERT_EQ(Corvane_SetConfigration("Height", smallHeight), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    EXPECT_EQ(takeVerifiedFrame(smallFrameBytes), 7u);
}

INSTANTIATE_TEST_SUITE_P(
    LargerAndSmallerInEachFormat, FrameSizeChange,
    testing::Values(SizeCase{"LargerMono8", 128, 48, "Mono8", 1}, SizeCase{"SmallerMono8", 32, 16, "Mono8", 1},
                    SizeCase{"LargerMono16", 64, 32, "Mono16", 2}, SizeCase{"SmallerMono16", 16, 16, "Mono16", 2},
                    SizeCase{"LargerRGB8", 64, 40, "RGB8", 3}, SizeCase{"SmallerRGB8", 16, 16, "RGB8", 3}),
    [](const testing::TestParamInfo<SizeCase>& c) { return std::string(c.param.name); });

struct MismatchCase {
    const char* name;
    const char* width;
    long long length;     // the host's request
    const char* message;  // empty: a good frame of that length
};

// Run on the producer forms that tell completeness and filled size (in full,
// and with the filled size as another data type).
class SizeMismatch : public CasesOnEveryProducerForm<MismatchCase> {};

// Another thread writes Width while a start is between its PayloadSize read
// and the camera's start: the frames no longer fit the buffers. A frame the
// producer marks incomplete, or one shorter than the request, is refused
// and its buffer goes back; the next start fits the buffers again.
TEST_P(SizeMismatch, AFrameThatDoesNotFitItsRequestIsRefused) {
    const MismatchCase& c = testCase();
    init(1);
    triggerOn();
    sim->resetCallLog();
    // The camera's start dawdles, so the write lands inside the start.
    sim->command("delay GenapiExecuteCommand 1 1000");
    int started = -1;
    std::thread starter([&] { started = Corvane_CameraStart(); });
    ASSERT_TRUE(eventually([&] { return !sim->callLog("GenapiGetInteger").empty(); }));
    ASSERT_EQ(Corvane_SetConfigration("Width", c.width), 0);
    starter.join();
    ASSERT_EQ(started, 0);

    for (int frame = 0; frame < 6; ++frame) {
        sim->command("push");
        std::vector<unsigned char> destination(static_cast<size_t>(smallFrameBytes), 0xAA);
        const Printed printed = capture([&] { return Corvane_SetTriggerSoftware(destination.data(), c.length); });
        if (*c.message != '\0') {
            EXPECT_EQ(printed.result, -1);
            EXPECT_EQ(printed.output, c.message);
            EXPECT_EQ(destination, std::vector<unsigned char>(static_cast<size_t>(smallFrameBytes), 0xAA));
        } else {
            EXPECT_EQ(printed.result, 0) << printed.output;
            EXPECT_TRUE(SimCti::verifyFrame(destination.data(), static_cast<size_t>(c.length)).has_value());
        }
    }
    // Every refused frame's buffer went back: all four are queued.
    ASSERT_TRUE(eventually([&] { return sim->counts().queued == 4; }));
    ASSERT_EQ(Corvane_CameraStop(), 0);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    sim->command("push");
    const long long bytes = std::stoll(c.width) * smallHeight;
    EXPECT_EQ(takeVerifiedFrame(bytes), 7u);
}

INSTANTIATE_TEST_SUITE_P(
    LargerAndSmaller, SizeMismatch,
    testing::Combine(testing::Values(
        MismatchCase{"LargerIsIncomplete", "128", smallFrameBytes,
                     "Corvane_SetTriggerSoftware: the producer marked the frame incomplete"},
        MismatchCase{"SmallerIsShort", "32", smallFrameBytes,
                     "Corvane_SetTriggerSoftware: the frame holds 1024 bytes, fewer than the 2048 requested"},
        MismatchCase{"SmallerServesWhatItHolds", "32", 1024, ""}),
                     testing::Values("full", "uint64")),
    caseAndFormName<MismatchCase>);

}  // namespace
}  // namespace ApiTest
