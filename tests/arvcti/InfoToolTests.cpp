// vantixcam-info as a user runs it on a GigE Vision camera (--producer
// arvcti.cti, the fake camera at 127.0.0.1): the camera's feature tree, as
// the node map that arvcti serves through the camera's port describes it,
// checked against the fake camera's own XML.
#include <arv.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "tests/arvcti/FakeCamera.h"
#include "tests/arvcti/PrivateNetwork.h"
#include "tests/tools/NodeMapXmlCheck.h"
#include "tests/tools/ToolRunner.h"

namespace ArvCtiTest {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ToolTest::ToolRun infoOnFakeCamera(const ToolTest::ScratchFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--producer", Platform::executableDirectory() + "/arvcti.cti"});
    return ToolTest::runTool(folder, arguments, {{"ARVCTI_DEVICE", cameraAddress}}, false, {},
                             ToolTest::toolPath("vantixcam-info"));
}

// The XML the fake camera program serves: Aravis's own description of it.
std::string fakeCameraXml() {
    std::unique_ptr<ArvFakeCamera, decltype(&g_object_unref)> camera(arv_fake_camera_new("GV01"), g_object_unref);
    size_t size = 0;
    const char* xml = arv_fake_camera_get_genicam_xml(camera.get(), &size);
    return xml != nullptr ? std::string(xml, size) : std::string();
}

TEST(InfoToolOnFakeCamera, ShowsTheCamerasFeatureTreeFromItsNodeMap) {
    ARVCTI_REQUIRE_PRIVATE_NETWORK();
    FakeCameraProcess camera;
    ToolTest::ScratchFolder folder;
    const ToolTest::ToolRun text = infoOnFakeCamera(folder, {});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    for (const char* line : {"camera features (device 127.0.0.1), from the node map Local:RemoteDevice.xml;",
                             "  ImageFormatControl: category\n", "    Width: integer, read-write = 512 [1 to 2048]\n",
                             "        Width of image, in pixels.\n",
                             "    PixelFormat: enumeration, read-write = Mono8 {",
                             "    TriggerSoftware: command, write-only\n",
                             "    ExposureTimeAbs: float, read-write = 10000 [10 to 1e+07]\n",
                             "    DeviceVendorName: string, read-only = Aravis\n",
                             "card features (device 127.0.0.1), from the node map Local:ArvCtiDevice.xml;"}) {
        EXPECT_TRUE(contains(text.out, line)) << line << text.out;
    }
    // Private nodes (registers, converters) are not features; before the
    // node map they were listed as "command or category" or as errors.
    EXPECT_FALSE(contains(text.out, "command or category")) << text.out;
    for (const char* hidden : {"WidthRegister", "ExposureTimeAbsConverter", "TriggerModeRegister"}) {
        EXPECT_FALSE(contains(text.out, hidden)) << hidden;
    }

    const ToolTest::ToolRun json = infoOnFakeCamera(folder, {"--json"});
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    const std::string xml = fakeCameraXml();
    ASSERT_FALSE(xml.empty());
    ToolTest::expectTreeMatchesXml(report["modules"]["camera"]["features"], xml);

    const ToolTest::ToolRun one = infoOnFakeCamera(folder, {"--json", "--feature", "Width"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const nlohmann::json width = nlohmann::json::parse(one.out);
    EXPECT_EQ(width["value"], 512);
    EXPECT_EQ(width["max"], 2048);
    EXPECT_EQ(width["description"], "Width of image, in pixels.");
}

}  // namespace
}  // namespace ArvCtiTest
