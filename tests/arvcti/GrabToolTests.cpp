// vantixcam-grab and vantixcam-info as a user runs them on a Linux machine
// with a GigE camera: --producer arvcti.cti, here on the fake camera at
// 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tests/arvcti/FakeCamera.h"
#include "tests/arvcti/PacketLoss.h"
#include "tests/arvcti/PrivateNetwork.h"
#include "tests/tools/PngRead.h"
#include "tests/tools/ToolRunner.h"

namespace ArvCtiTest {
namespace {

TEST(GrabToolOnFakeCamera, Grabs100FramesAndSavesTheFirstAsPng) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();
    FakeCameraProcess camera;
    ToolTest::ScratchFolder folder;
    const std::string png = folder.file("frame.png");
    // A rate the receiver keeps up with under the sanitizers too: a frame that
    // loses packets on the way now reaches the tool as a failed call.
    const ToolTest::ToolRun run = ToolTest::runTool(
        folder,
        {"--producer", Platform::executableDirectory() + "/arvcti.cti", "--mode", "passive", "--frames", "100", "--set",
         "AcquisitionFrameRate=100", "--save", png},
        {{"ARVCTI_DEVICE", cameraAddress}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("frames: 100\n"), std::string::npos) << run.out;

    const ToolTest::PngImage image = ToolTest::readPng(png);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 512u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_GRAY);
    // The fake camera's ramp: (x + y + c) modulo 255.
    const unsigned first = image.bytes[0];
    EXPECT_EQ(image.bytes[1], (first + 1) % 255);
    EXPECT_EQ(image.bytes[512 * 3 + 7], (first + 10) % 255);
    EXPECT_EQ(image.bytes[512 * 511 + 511], (first + 1022) % 255);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts the producer option in front of the caller's arguments and points the producer at the fake
// camera. The vector is taken by value, so the insertion leaves the caller's list alone. A
// FakeCameraProcess must already be running.
ToolTest::ToolRun runOnFakeCamera(const ToolTest::ScratchFolder& folder, const std::string& tool,
                                  std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--producer", Platform::executableDirectory() + "/arvcti.cti"});
    return ToolTest::runTool(folder, arguments, {{"ARVCTI_DEVICE", cameraAddress}}, false, {},
                             ToolTest::toolPath(tool));
}

// After a fault, the grab tool says what happened and what to check, and
// prints the producer's counts even though the grab failed: frames that come
// incomplete (stream packets lost on the way) name the link, the MTU, the
// packet size and the socket buffer, not the trigger.
TEST(GrabToolOnFakeCamera, LostPacketsGiveTheIncompleteFramesHintAndTheCounts) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();
    FakeCameraProcess camera;
    ToolTest::ScratchFolder folder;
    // The loss begins once the tool grabs (a second in, of its three): while
    // the producer opens the stream, Aravis's packet-size test would retry
    // its lost test packets for many seconds.
    std::unique_ptr<PacketLoss> loss;
    std::thread later([&loss] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        loss = std::make_unique<PacketLoss>(200);
    });
    const ToolTest::ToolRun run =
        runOnFakeCamera(folder, "vantixcam-grab",
                        {"--mode", "passive", "--frames", "300", "--set", "AcquisitionFrameRate=100"});
    later.join();
    ASSERT_TRUE(loss->active());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_TRUE(contains(all, "the producer marked the frame incomplete")) << all;
    EXPECT_TRUE(contains(all, "StreamPacketSize")) << all;
    EXPECT_FALSE(contains(all, "TriggerMode On?")) << all;
    EXPECT_TRUE(contains(run.out, "producer counts: ")) << run.out;
}

// Width 100000 exceeds the camera's maximum of 2048. The test follows the refusal from Aravis
// through the producer to the tool's output, where code, feature name and limit must all survive.
TEST(GrabToolOnFakeCamera, RefusedWriteShowsAravisTextWithTheLimit) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();
    FakeCameraProcess camera;
    ToolTest::ScratchFolder folder;
    const ToolTest::ToolRun run =
        runOnFakeCamera(folder, "vantixcam-grab", {"--mode", "passive", "--frames", "1", "--set", "Width=100000"});
    // Not fatal, so a wrong exit code still lets the message be compared.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.out, "GenApi error code 3 (code 3: value out of range): \"Width\", \"[Width] Value "
                                  "'100000' greater than allowed maximum '2048'\"\n"))
        << run.out;
}

// As arvcti/README.md shows it: the producer named by the environment. The
// card read loads and unloads arvcti.cti before the library loads it again
// (the tool does not link Aravis).
TEST(GrabToolOnFakeCamera, TakesTheEnvironmentsProducerAndReadsTheCardFirst) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();
    FakeCameraProcess camera;
    ToolTest::ScratchFolder folder;
    const std::string cti = Platform::executableDirectory() + "/arvcti.cti";
    const ToolTest::ToolRun run =
        ToolTest::runTool(folder, {"--mode", "passive", "--frames", "10", "--card-get", "DeviceModelName"},
                          {{"ARVCTI_DEVICE", cameraAddress}, {"CORVANE_COAXPRESS_GENTL64_CTI", cti}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // rfind with position 0 tests only the start of the text, so the producer line has to come
    // first in the output.
    EXPECT_EQ(run.out.rfind("producer: " + cti + " (chosen by the CORVANE_* variables)\n", 0), 0u) << run.out;
    // Only the label is checked, not the model name that follows it.
    EXPECT_NE(run.out.find("card DeviceModelName = "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("frames: 10\n"), std::string::npos) << run.out;
    // The leading newline requires the counts to begin a line of their own.
    EXPECT_NE(run.out.find("\nproducer counts: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" lost (no buffer); not taken by the host: "), std::string::npos) << run.out;
}

TEST(GrabToolOnFakeCamera, NoDeviceGivesAHint) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();  // no camera runs
    ToolTest::ScratchFolder folder;
    const ToolTest::ToolRun run =
        ToolTest::runTool(folder, {"--producer", Platform::executableDirectory() + "/arvcti.cti", "--frames", "1"},
                          {{"ARVCTI_DEVICE", ""}});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("hint: "), std::string::npos) << run.out;
    // The interface is still listed when it has no devices, so the user can tell an absent camera
    // from a producer that did not load.
    EXPECT_NE(run.out.find("GigEVision (0 devices)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ARVCTI_DEVICE=ADDRESS"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace ArvCtiTest
