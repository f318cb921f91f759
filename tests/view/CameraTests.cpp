// The view's camera in process, through the library on the simulated
// producer: why it is not acquiring, as the page shows it, is the library's
// own message when a start fails, and that Stop stopped it otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "sim/SimClient.h"
#include "tools/view/Camera.h"
#include "tools/view/FrameStore.h"

namespace ViewTest {
namespace {

class ViewCamera : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
        Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", SimCti::defaultPath().c_str());
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "5000");
        sim = std::make_unique<SimCti::Client>();
        camera = std::make_unique<ViewTool::Camera>(GrabTool::Mode::SoftwareTrigger, true, store);
        ASSERT_EQ(camera->open(), "");
    }
    void TearDown() override {
        camera.reset();
        sim.reset();
    }

    ViewTool::FrameStore store;
    std::unique_ptr<SimCti::Client> sim;
    std::unique_ptr<ViewTool::Camera> camera;
};

TEST_F(ViewCamera, SaysWhyItIsNotAcquiring) {
    EXPECT_EQ(camera->status().stopReason, "not started yet");
    sim->command("fail DSStartAcquisition 1 -1001 no room for the stream");
    const ViewTool::CallResult failed = camera->start();
    ASSERT_FALSE(failed.ok);
    EXPECT_NE(failed.message.find("no room for the stream"), std::string::npos) << failed.message;
    ViewTool::CameraStatus status = camera->status();
    EXPECT_FALSE(status.acquiring);
    EXPECT_EQ(status.stopReason, "the camera did not start: " + failed.message);

    ASSERT_TRUE(camera->start().ok);
    EXPECT_EQ(camera->status().stopReason, "") << "none while it acquires";
    ASSERT_TRUE(camera->stop().ok);
    EXPECT_EQ(camera->status().stopReason, "stopped with Stop");
}

}  // namespace
}  // namespace ViewTest
