// The tools' node-map reader in process on the simulated producer, loaded
// through the binding as the tools load it: each module's tree against the
// XML its port serves (fetched here as a standard consumer fetches it), the
// values read through the port as the camera has them, and the reason given
// when a port serves no node map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gentl/GenTL.h"
#include "sim/SimClient.h"
#include "tests/ports/StandardConsumer.h"
#include "tests/tools/NodeMapXmlCheck.h"
#include "tools/NodeMapTree.h"
#include "tools/PixelFormats.h"

namespace ToolTest {
namespace {

// Compares what readNodeMap() makes of a port with an independent reading of the same port. The
// fixture loads the simulated producer directly for the plain standard calls and again through the
// GenTL binding, which opens the chain from system to stream. Handles opened by the binding are
// also given to the plain calls, so both must reach the same loaded library. SetUp() opens from
// the outside in, and TearDown() closes in reverse before the library is freed.
class NodeMapReader : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        module = Platform::loadLibrary(SimCti::defaultPath(), reason);
        ASSERT_NE(module, nullptr) << reason;
        calls = std::make_unique<PortTest::StandardCalls>(module);
        gentl = std::make_unique<Corvane::GenTL>(SimCti::defaultPath(), false);
        tl = gentl->tlOpen();
        // The interface list has to be updated before an ID can be asked for by index, and the
        // same holds for the devices below. The 1000 is a timeout in milliseconds.
        gentl->tlUpdateInterfaceList(tl, 1000);
        iface = gentl->tlOpenInterface(tl, gentl->tlGetInterfaceID(tl, 0));
        gentl->ifUpdateDeviceList(iface, 1000);
        dev = gentl->ifOpenDevice(iface, gentl->ifGetDeviceID(iface, 0), DEVICE_ACCESS_READONLY);
        // The camera's port belongs to the open device, so TearDown() has no close for it.
        port = gentl->devGetPort(dev);
        ds = gentl->devOpenDataStream(dev, gentl->devGetDataStreamID(dev, 0));
    }
    // googletest calls this even when SetUp() stopped half way, so each handle is tested first. A
    // handle that is not null implies that gentl exists.
    void TearDown() override {
        if (ds != nullptr) gentl->dsClose(ds);
        if (dev != nullptr) gentl->devClose(dev);
        if (iface != nullptr) gentl->ifClose(iface);
        if (tl != nullptr) gentl->tlClose(tl);
        // The binding and the plain calls both work on the library, so they go before it is freed.
        gentl.reset();
        calls.reset();
        if (module != nullptr) Platform::freeLibrary(module);
    }

    // A failed read is recorded with its reason and yields empty facts, so the caller can go on.
    // ASSERT_ macros cannot be used here because they need a function returning void.
    InfoTool::FeatureFacts tree(void* handle) {
        std::string whyNot;
        const auto read = InfoTool::readNodeMap(*gentl, handle, &whyNot);
        EXPECT_TRUE(read.has_value()) << whyNot;
        return read ? read->root : InfoTool::FeatureFacts{};
    }

    void* module = nullptr;
    std::unique_ptr<PortTest::StandardCalls> calls;
    std::unique_ptr<Corvane::GenTL> gentl;
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE dev = nullptr;
    PORT_HANDLE port = nullptr;
    DS_HANDLE ds = nullptr;
};

TEST_F(NodeMapReader, EachModulesTreeIsItsXml) {
    // Device and stream handles serve as ports themselves, while the camera is reached through the
    // port obtained from the device. The type written out in the first element fixes the type of
    // the whole list.
    for (auto [what, handle] : {std::pair<const char*, void*>{"camera", port}, {"card", dev}, {"stream", ds}}) {
        SCOPED_TRACE(what);
        PortTest::NodeMap served(*calls, handle);
        // load() reports success as an empty string; anything else is the reason and ends the
        // test.
        ASSERT_EQ(served.load(), "");
        const InfoTool::FeatureFacts root = tree(handle);
        EXPECT_EQ(root.name, "Root");
        expectTreeMatchesXml(InfoTool::featureJson(root)["features"], served.xml);
        // The registers behind the features are not listed as features.
        const NodeMapXml xml(served.xml);
        size_t registersBehind = 0;
        for (const PortTest::RegisterNode& reg : served.registers()) {
            if (xml.tag(reg.name) == "StringReg") continue;  // a string feature and its register in one
            ++registersBehind;
            EXPECT_EQ(InfoTool::findFeature(root, reg.name), nullptr) << reg.name;
        }
        // Keeps the loop above from passing without having checked a single register.
        EXPECT_GT(registersBehind, 0u);
    }
}

TEST_F(NodeMapReader, FactsAreTheCamerasAsItIsNow) {
    // Both values are set before the tree is read, because the facts hold the values found at that
    // moment. The expected PayloadSize follows from them: 352 * 480 pixels at two bytes each for
    // Mono16 is 337920.
    gentl->genapiSetString(port, "Width", "352");
    gentl->genapiSetString(port, "PixelFormat", "Mono16");
    const InfoTool::FeatureFacts root = tree(port);
    struct Expected {
        const char* name;
        const char* type;
        const char* access;
        // Values are compared as text, numbers included. An empty text here means a feature
        // without a value, such as the command.
        const char* value;
    };
    for (const Expected& expected : std::vector<Expected>{{"Width", "integer", "read-write", "352"},
                                                          {"PayloadSize", "integer", "read-only", "337920"},
                                                          {"PixelFormat", "enumeration", "read-write", "Mono16"},
                                                          {"ExposureTime", "float", "read-write", "1000"},
                                                          {"DeviceModelName", "string", "read-only", "SimCam 640"},
                                                          {"TriggerSoftware", "command", "write-only", ""}}) {
        const InfoTool::FeatureFacts* feature = InfoTool::findFeature(root, expected.name);
        ASSERT_NE(feature, nullptr) << expected.name;
        EXPECT_EQ(feature->type, expected.type) << expected.name;
        EXPECT_EQ(feature->access, expected.access) << expected.name;
        EXPECT_EQ(feature->value, expected.value) << expected.name;
        // The first character decides: "352" expects a value, "" expects none. A readable but
        // empty string feature therefore cannot be put in this table.
        EXPECT_EQ(feature->hasValue, *expected.value != '\0') << expected.name;
        EXPECT_EQ(feature->valueError, "") << expected.name;
    }
    const InfoTool::FeatureFacts* exposure = InfoTool::findFeature(root, "ExposureTime");
    // The same text the tool prints for --feature=ExposureTime, without the line break.
    EXPECT_EQ(InfoTool::featureLine(*exposure), "ExposureTime: float, read-write = 1000 us [10 to 1e+06]");
    const nlohmann::ordered_json format = InfoTool::featureJson(*InfoTool::findFeature(root, "PixelFormat"));
    const auto mono16 = std::find_if(format["entries"].begin(), format["entries"].end(),
                                     [](const nlohmann::ordered_json& entry) { return entry["name"] == "Mono16"; });
    ASSERT_NE(mono16, format["entries"].end());
    // ordered_json keeps its keys in a sequence and compares them in that order, so name, value
    // and available must also come in this order.
    EXPECT_EQ(*mono16, nlohmann::ordered_json({{"name", "Mono16"}, {"value", 0x01100007}, {"available", true}}));
    EXPECT_EQ(format["entries"].size(), PixelFormats::all.size()) << "the simulated camera offers every format the tools know";
    EXPECT_EQ(InfoTool::findFeature(root, "WidthReg"), nullptr) << "a register is not a feature";
}

TEST_F(NodeMapReader, APortWithoutNodeMapGivesTheReason) {
    SimCti::Client simulated;
    struct Case {
        std::vector<std::string> faults;
        std::string reason;
    };
    // Each case lists the faults to set and how the reason must begin. The second needs both calls
    // to fail, so that neither can supply the node map's address.
    const std::vector<Case> cases = {
        {{"fail GCReadPort 1 -1010"}, "reading the node map (Local:SimCtiCamera.xml;"},
        {{"fail GCGetNumPortURLs 1 -1001", "fail GCGetPortURL 1 -1001"}, "the port names no node-map XML"},
    };
    // The checks inside are EXPECT_ ones, so a mismatch still reaches the clearing of the faults
    // and cannot spoil the next case.
    for (const Case& c : cases) {
        for (const std::string& fault : c.faults) simulated.command(fault);
        std::string whyNot;
        EXPECT_FALSE(InfoTool::readNodeMap(*gentl, port, &whyNot).has_value());
        EXPECT_EQ(whyNot.rfind(c.reason, 0), 0u) << whyNot;
        simulated.command("fail clear");
    }
    // Shows that an earlier failure is not remembered: the same handle gives a full tree after the
    // faults are cleared.
    EXPECT_EQ(tree(port).name, "Root") << "read again once the port answers";
}

}  // namespace
}  // namespace ToolTest
