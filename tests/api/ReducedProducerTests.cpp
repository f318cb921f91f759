// Producers that lack names the library never calls, through the exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

// A producer without names the library never calls serves a live state like
// any other: without ImageRelease, and (on ELF, where an export list can
// hide them) with nothing but the required names, the parent queries gone
// too, its data stream and device still closed once each.
struct ReducedCase {
    const char* name;
    std::string (*path)();
};

class ReducedProducer : public CameraApi, public testing::WithParamInterface<ReducedCase> {};

TEST_P(ReducedProducer, Grabs) {
    const std::string path = GetParam().path();
    Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", path.c_str());
    SimCti::Client reduced(path);
    reduced.reset();
    reduced.command("set SIMCTI_WIDTH " + std::to_string(smallWidth));
    reduced.command("set SIMCTI_HEIGHT " + std::to_string(smallHeight));
    const Printed opened = capture([] { return Corvane_Init(0); });
    ASSERT_EQ(opened.result, 0) << opened.output;
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame(smallFrameBytes);
    const Printed grabbed = capture([&] { return Corvane_SetTriggerSoftware(frame.data(), smallFrameBytes); });
    EXPECT_EQ(grabbed.result, 0) << grabbed.output;
    std::string why;
    EXPECT_TRUE(SimCti::verifyFrame(frame.data(), frame.size(), &why).has_value()) << why;
    EXPECT_EQ(Corvane_CameraStop(), 0);
    reduced.resetCallLog();
    EXPECT_EQ(Corvane_Dispose(), 0);
    EXPECT_EQ(reduced.counts().openHandles, 0);
    EXPECT_EQ(reduced.callLog("DSClose").size(), 1u);
    EXPECT_EQ(reduced.callLog("DevClose").size(), 1u);
    chooseSimulatedProducer();
}

const ReducedCase reducedCases[] = {
    {"WithoutImageRelease", &SimCti::noImageReleasePath},
#ifndef _WIN32
    {"RequiredNamesOnly", &SimCti::calledOnlyPath},
#endif
};
INSTANTIATE_TEST_SUITE_P(Variants, ReducedProducer, testing::ValuesIn(reducedCases),
                         [](const testing::TestParamInfo<ReducedCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ApiTest
