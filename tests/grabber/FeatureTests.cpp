// Feature access by module: which handle each kind reaches, the two ways of
// reading the image height, long answers and unknown features.
#include <gtest/gtest.h>

#include "tests/grabber/GrabberFixture.h"

using namespace Corvane;
using Lines = std::vector<std::string>;

namespace {

// Reads, writes and executes features through the grabber and checks in the producer's log which
// module's handle each call used. The module kind is a template argument, so the same feature call
// reaches the camera, the device or the stream. Other tests follow the image height through its
// query of the feature list, a text too long for one call, and the details an error carries.
// Values needed for comparison are read before the log is cleared.
class Features : public TestSupport::GrabberFixture {
protected:
    void SetUp() override { build(); }
};

TEST_F(Features, EachKindReachesItsOwnModule) {
    sim().resetCallLog();
    grabber().setFeatureString<ModuleKind::RemoteDevice>("ExposureTime", "2000");
    grabber().setFeatureString<ModuleKind::Device>("LineTermination", "Off");
    grabber().getFeatureString<ModuleKind::RemoteDevice>("ExposureTime");
    grabber().getFeatureInteger<ModuleKind::DataStream>("PayloadSize");
    grabber().executeFeature<ModuleKind::RemoteDevice>("TriggerSoftware");
    const auto calls = sim().callLog();
    // Stops the test here when the count is wrong, since the lines below index the log up to 4.
    ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], withLabels("GenapiSetString {PORT} \"ExposureTime\" \"2000\" = 0"));
    EXPECT_EQ(calls[1], withLabels("GenapiSetString {DEV} \"LineTermination\" \"Off\" = 0"));
    EXPECT_EQ(calls[2], withLabels("GenapiGetString {PORT} \"ExposureTime\" = 0"));
    EXPECT_EQ(calls[3], withLabels("GenapiGetInteger {DS} \"PayloadSize\" = 0"));
    EXPECT_EQ(calls[4], withLabels("GenapiExecuteCommand {PORT} \"TriggerSoftware\" = 0"));
}

TEST_F(Features, ImageWidthIsTheStreamsWidth) {
    // The width that the simulated stream reports with default settings.
    EXPECT_EQ(grabber().imageWidth(), 640);
}

// The second member is the value given to the producer's setting, the third the feature that
// imageHeight must then read.
struct HeightCase {
    const char* name;
    const char* bufferHeightListed;
    const char* featureRead;
};

class ImageHeight : public TestSupport::GrabberFixture, public ::testing::WithParamInterface<HeightCase> {
protected:
    // Used when build() first makes the session, so each case runs on a producer that was started
    // with its own setting.
    TestSupport::Settings settings() const override {
        return {{"SIMCTI_BUFFER_HEIGHT", GetParam().bufferHeightListed}};
    }
};

TEST_P(ImageHeight, ReadsBufferHeightOnlyWhenTheStreamListsIt) {
    build();
    // Asks the stream directly, so the test does not depend on a particular height. It must come
    // before the reset to stay out of the log.
    const int64_t expected = grabber().getFeatureInteger<ModuleKind::DataStream>(GetParam().featureRead);
    sim().resetCallLog();
    EXPECT_EQ(grabber().imageHeight(), expected);
    // One query of the list, then one read: with "0" the read goes to Height, with "1" to
    // BufferHeight.
    EXPECT_EQ(sim().callLog(), withLabels(Lines{"GenapiGetString {DS} \"@!features =? BufferHeight\" = 0",
                                                std::string("GenapiGetInteger {DS} \"") + GetParam().featureRead +
                                                    "\" = 0"}));
}

INSTANTIATE_TEST_SUITE_P(FeatureList, ImageHeight,
                         ::testing::Values(HeightCase{"NotListed", "0", "Height"},
                                           HeightCase{"Listed", "1", "BufferHeight"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Features, FailingFeatureListQueryDoesNotFallBackToHeight) {
    // Hits the list query, the first string read that imageHeight makes.
    sim().command("fail GenapiGetString 1 -10100 no list");
    sim().resetCallLog();
    EXPECT_THROW(grabber().imageHeight(), genapi_error);
    // A fallback would add a Height read as a second line. The error goes to the caller instead,
    // who never gets a height that may be the wrong one.
    EXPECT_EQ(sim().callLog().size(), 1u);
}

TEST_F(Features, ValueLongerThan127CharactersIsReadWhole) {
    const std::string value(200, 'x');
    // The text has 201 characters, and the last one differs from the rest, so a value cut short
    // cannot pass.
    grabber().setFeatureString<ModuleKind::RemoteDevice>("DeviceUserText", value + "y");
    sim().resetCallLog();
    EXPECT_EQ(grabber().getFeatureString<ModuleKind::RemoteDevice>("DeviceUserText"), value + "y");
    // A short value such as ExposureTime takes a single call, as the first test shows. This one
    // does not fit and takes two more.
    EXPECT_EQ(sim().callLog("GenapiGetString").size(), 3u);
}

TEST_F(Features, UnknownFeatureRaisesGenapiErrorWithTheProducersDetails) {
    // One operation for each way of access, spread over three module kinds.
    const std::function<void()> operations[] = {
        [&] { grabber().setFeatureString<ModuleKind::RemoteDevice>("NoSuchFeature", "1"); },
        [&] { grabber().getFeatureString<ModuleKind::RemoteDevice>("NoSuchFeature"); },
        [&] { grabber().getFeatureInteger<ModuleKind::DataStream>("NoSuchFeature"); },
        [&] { grabber().executeFeature<ModuleKind::Device>("NoSuchFeature"); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        try {
            operations[i]();
            // Unlike FAIL, this does not leave the test, so the remaining operations are still
            // tried.
            ADD_FAILURE() << "an unknown feature was accepted";
        } catch (const genapi_error& e) {
            EXPECT_EQ(e.code, GC_ERR_GENAPI);
            EXPECT_NE(e.genapiCode, 0);
            bool named = false;
            // The name may stand in any of the texts; their number and order are not fixed.
            for (const std::string& text : e.texts) named = named || text.find("NoSuchFeature") != std::string::npos;
            EXPECT_TRUE(named) << e.what();
        }
    }
}

}  // namespace
