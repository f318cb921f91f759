// arvcti.cti as a standard GenTL consumer uses it, on Aravis's fake GigE
// Vision camera: the node map of every module fetched through its port and
// built by Aravis's GenICam parser, camera registers read and written
// through the port, and ten frames with the standard image information.
#include "tests/arvcti/ProducerSession.h"
#include "tests/ports/StandardConsumer.h"

namespace ArvCtiTest {
namespace {

using PortTest::NodeMap;

// Adds the consumer's side to the session: the standard calls taken from the loaded producer
// module, and node maps built on top of them. The tests compare what these give with what the
// inherited by-name helpers get and set.
class PortConsumer : public ProducerSession {
public:
    void SetUp() override {
        ProducerSession::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function. Without
        // this check the next line would go on to dereference a gentl that may be null.
        if (HasFatalFailure() || IsSkipped() || gentl == nullptr) return;
        calls = std::make_unique<PortTest::StandardCalls>(gentl->module);
    }
    // Fetches and parses the node map behind any module handle. An empty text from NodeMap::load
    // means success; otherwise the failure is recorded without ending the test and null comes
    // back, so callers assert on the pointer before they use it.
    std::unique_ptr<NodeMap> load(void* handle) {
        auto nodes = std::make_unique<NodeMap>(*calls, handle);
        const std::string failure = nodes->load();
        EXPECT_EQ(failure, "") << lastError(*gentl);
        return failure.empty() ? std::move(nodes) : nullptr;
    }
    // The lambda fixes the handle and the info command, leaving the type, buffer and size
    // arguments for infoText to fill.
    std::string info(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query) {
        return PortTest::infoText(query);
    }
    std::unique_ptr<PortTest::StandardCalls> calls;
};

TEST_F(PortConsumer, EveryModuleServesItsNodeMapThroughItsPort) {
    struct Module {
        const char* what;
        void* handle;
        const char* module;
        const char* portName;
        const char* identity;  // a feature whose register answers the module's identity
        std::string value;
    };
    const std::vector<Module> modules = {
        {"transport layer", tl, "TLSystem", "TLPort", "TLID",
         info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->TLGetInfo(tl, TL_INFO_ID, t, b, s); })},
        {"interface", iface, "TLInterface", "InterfacePort", "InterfaceID", "GigEVision"},
        {"device", dev, "TLDevice", "DevicePort", "DeviceID", "127.0.0.1"},
        {"camera", port, "Device", "Device", "DeviceVendorName", "Aravis"},
        {"data stream", ds, "TLDataStream", "StreamPort", "StreamID", "Stream0"},
    };
    for (const Module& module : modules) {
        SCOPED_TRACE(module.what);
        auto nodes = load(module.handle);
        ASSERT_NE(nodes, nullptr);
        EXPECT_EQ(nodes->module, module.module);
        EXPECT_EQ(nodes->portName, module.portName);
        EXPECT_EQ(nodes->url.rfind("Local:" + nodes->fileName + ";", 0), 0u) << nodes->url;
        std::vector<char> url(512);
        size_t size = url.size();
        ASSERT_EQ(calls->getPortUrl(module.handle, url.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(std::string(url.data()), nodes->url);
        PortTest::expectEveryRegisterReadable(*calls, module.handle, *nodes);
        // A GigE Vision camera's registers are big endian; the producer's own little endian.
        const bool bigEndian = std::string(module.module) == "Device";
        auto order = [&](int32_t command) {
            return PortTest::infoValue<bool8_t>(
                [&](INFO_DATATYPE* t, void* b, size_t* s) { return calls->getPortInfo(module.handle, command, t, b, s); },
                INFO_DATATYPE_BOOL8);
        };
        EXPECT_EQ(order(PortTest::PortInfoLittleEndian), bigEndian ? 0 : 1);
        EXPECT_EQ(order(PortTest::PortInfoBigEndian), bigEndian ? 1 : 0);
        // The camera's XML is the camera's own; the other four are the producer's.
        if (std::string(module.module) != "Device") {
            PortTest::expectSchemaNames(*nodes);
            EXPECT_GT(PortTest::expectReadableWhole(*nodes), 0u);
        }
        EXPECT_EQ(nodes->text(module.identity), module.value);
    }
    const std::string path =
        info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->TLGetInfo(tl, TL_INFO_PATHNAME, t, b, s); });
    EXPECT_EQ(path, producerPath());
    auto system = load(tl);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->text("TLPath"), path);
    EXPECT_TRUE(system->execute("InterfaceUpdateList"));
    EXPECT_EQ(system->text("InterfaceID"), "GigEVision");
    EXPECT_FALSE(system->setInteger("InterfaceSelector", 1)) << "one interface is listed";
    auto device = load(dev);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->text("DeviceSerialNumber"), "GV01");
    // The transport settings go through the same checks as by name.
    ASSERT_TRUE(device->setInteger("StreamSocketBufferSize", 1 << 20));
    EXPECT_EQ(get(dev, "StreamSocketBufferSize"), "1048576");
    EXPECT_FALSE(device->setInteger("StreamPacketSize", 100)) << "below 576 and not 0";
    EXPECT_EQ(get(dev, "StreamPacketSize"), "0");
    ASSERT_TRUE(device->setEntry("StreamDeliverIncomplete", "On"));
    EXPECT_EQ(get(dev, "StreamDeliverIncomplete"), "On");
}

// An interface that lists no device, as a GenApi browser reads it: the
// device selector's range is empty and the selected features say they are
// not available, so nothing asks the port for a device that is not there.
TEST_F(PortConsumer, AnInterfaceWithoutDevicesIsReadWhole) {
    // The GigE Vision interface lists the camera: its entry is available.
    {
        auto gige = load(iface);
        ASSERT_NE(gige, nullptr);
        EXPECT_EQ(gige->integer("DeviceSelectorMaximum"), 0);
        GError* failure = nullptr;
        EXPECT_TRUE(arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(gige->node("DeviceID")), &failure));
        g_clear_error(&failure);
    }
    // Without a device named, the producer lists the USB3 Vision interface too.
    ASSERT_EQ(gentl->GCCloseLib(), GC_ERR_SUCCESS);
    Platform::setEnvironmentVariable("ARVCTI_DEVICE", nullptr);
    ASSERT_EQ(gentl->GCInitLib(), GC_ERR_SUCCESS) << lastError(*gentl);
    ASSERT_EQ(gentl->TLOpen(&tl), GC_ERR_SUCCESS) << lastError(*gentl);
    ASSERT_EQ(gentl->TLUpdateInterfaceList(tl, nullptr, 1000), GC_ERR_SUCCESS) << lastError(*gentl);
    IF_HANDLE usb = nullptr;
    ASSERT_EQ(gentl->TLOpenInterface(tl, "USB3Vision", &usb), GC_ERR_SUCCESS) << lastError(*gentl);
    ASSERT_EQ(gentl->IFUpdateDeviceList(usb, nullptr, 100), GC_ERR_SUCCESS) << lastError(*gentl);
    uint32_t devices = 1;
    ASSERT_EQ(gentl->IFGetNumDevices(usb, &devices), GC_ERR_SUCCESS);
    ASSERT_EQ(devices, 0u) << "no USB3 Vision camera inside the test's namespace";
    {
        auto nodes = load(usb);
        ASSERT_NE(nodes, nullptr);
        PortTest::expectSchemaNames(*nodes);
        EXPECT_GT(PortTest::expectReadableWhole(*nodes), 0u);
        EXPECT_EQ(nodes->integer("DeviceSelectorMaximum"), -1);
        GError* failure = nullptr;
        EXPECT_EQ(arv_gc_integer_get_max(ARV_GC_INTEGER(nodes->node("DeviceSelector")), &failure), -1);
        for (const char* name : {"DeviceID", "DeviceVendorName", "DeviceModelName"}) {
            EXPECT_FALSE(arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(nodes->node(name)), &failure)) << name;
        }
        EXPECT_EQ(failure, nullptr);
        g_clear_error(&failure);
        EXPECT_FALSE(nodes->setInteger("DeviceSelector", 0)) << "nothing is listed";
    }
    EXPECT_EQ(gentl->IFClose(usb), GC_ERR_SUCCESS);
}

// The transport layer and the interface signal nothing: registering an
// event there is a valid call the producer does not offer.
TEST_F(PortConsumer, ModulesWithoutEventsAnswerNotImplemented) {
    EVENT_HANDLE registered = nullptr;
    EXPECT_EQ(gentl->GCRegisterEvent(tl, EVENT_NEW_BUFFER, &registered), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl->GCRegisterEvent(iface, EVENT_NEW_BUFFER, &registered), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(registered, nullptr);
    int notOpen = 0;
    EXPECT_EQ(gentl->GCRegisterEvent(&notOpen, EVENT_NEW_BUFFER, &registered), GC_ERR_INVALID_HANDLE);
}

// Each setting is written on one route and read on the other, in both directions. This catches a
// value cached on either side that the other side's write should have made stale.
TEST_F(PortConsumer, CameraRegistersMeetTheFeaturesByName) {
    auto remote = load(port);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->setInteger("Width", 256));
    EXPECT_EQ(getInteger(port, "Width"), 256);
    // The stream's payload follows the new width: 256 * 512 = 131072 bytes, at one byte per pixel.
    EXPECT_EQ(getInteger(ds, "PayloadSize"), 256 * 512);
    ASSERT_EQ(set(port, "Width", "320"), GC_ERR_SUCCESS);
    // The node map itself wrote 256 before, so an answer of 256 here would mean that it served an
    // old value.
    EXPECT_EQ(remote->integer("Width"), 320);
    // The fake camera has only the older ExposureTimeAbs; the standard name reaches it.
    ASSERT_TRUE(remote->setReal("ExposureTimeAbs", 3000));
    EXPECT_EQ(get(port, "ExposureTime"), "3000");
    ASSERT_EQ(set(port, "ExposureTime", "1500"), GC_ERR_SUCCESS);
    EXPECT_DOUBLE_EQ(remote->real("ExposureTimeAbs"), 1500);
    unsigned char byte = 0;
    size_t size = 1;
    // Offsets into the description run from 0 to size() - 1, so size() is the first one past its
    // end and even a single byte must be refused.
    EXPECT_EQ(calls->readPort(port, 0xFFFF000000000000ull + remote->xml.size(), &byte, &size), GC_ERR_INVALID_ADDRESS);
}

// A write is refused wherever a read is, before Aravis sees it: GigE Vision
// addresses have 32 bits, and Aravis would cut a longer one to another
// register (0x100 is the fake camera's Width); the camera's description is
// read-only; a size of 0 makes Aravis assert.
TEST_F(PortConsumer, CameraPortRefusesWhatNoRegisterTakes) {
    const int64_t width = getInteger(port, "Width");
    struct Case {
        const char* what;
        uint64_t address;
        size_t size;
        GC_ERROR read, write;
    };
    const Case cases[] = {
        {"beyond 32 bits, cut to Width's register", 0x1'0000'0100ull, 4, GC_ERR_INVALID_ADDRESS, GC_ERR_INVALID_ADDRESS},
        {"the last word of the 32-bit space, and past it", 0xFFFF'FFFEull, 4, GC_ERR_INVALID_ADDRESS,
         GC_ERR_INVALID_ADDRESS},
        {"the served description", 0xFFFF'0000'0000'0000ull, 4, GC_ERR_SUCCESS, GC_ERR_ACCESS_DENIED},
        {"past the top of the 64-bit space", ~uint64_t{0} - 1, 4, GC_ERR_INVALID_ADDRESS, GC_ERR_INVALID_ADDRESS},
        {"no bytes at Width", 0x100, 0, GC_ERR_INVALID_PARAMETER, GC_ERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char bytes[4] = {0, 0, 1, 64};  // 320, big-endian
        size_t size = c.size;
        EXPECT_EQ(calls->readPort(port, c.address, bytes, &size), c.read) << lastError(*gentl);
        const unsigned char written[4] = {0, 0, 1, 64};
        size = c.size;
        EXPECT_EQ(calls->writePort(port, c.address, written, &size), c.write) << lastError(*gentl);
        EXPECT_EQ(getInteger(port, "Width"), width);
    }
    // The same refusals on the producer's own modules' ports.
    for (void* local : {static_cast<void*>(tl), iface, dev, ds}) {
        unsigned char byte = 0;
        size_t size = 0;
        EXPECT_EQ(calls->readPort(local, 0, &byte, &size), GC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(calls->writePort(local, 0, &byte, &size), GC_ERR_INVALID_PARAMETER);
        size = 2;
        EXPECT_EQ(calls->readPort(local, ~uint64_t{0}, &byte, &size), GC_ERR_INVALID_ADDRESS);
    }
}

TEST_F(PortConsumer, StreamsTenFramesWithStandardImageInformation) {
    auto remote = load(port);
    auto stream = load(ds);
    // load() reports a failure without stopping the test, so both pointers are checked before
    // first use.
    ASSERT_TRUE(remote != nullptr && stream != nullptr);
    ASSERT_EQ(set(port, "AcquisitionFrameRate", "200"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(stream->integer("PayloadSize"));
    ASSERT_EQ(payload, 512u * 512u);
    // Must outlive the announced buffers, since the producer writes frames straight into it. The
    // outer vector is not resized later, so the data pointers stay valid.
    std::vector<std::vector<unsigned char>> memory(2, std::vector<unsigned char>(payload));
    std::vector<BUFFER_HANDLE> buffers(4);
    for (size_t i = 0; i < buffers.size(); ++i) {
        // Mixes both kinds of buffer in one stream: the first two use the consumer's memory, the
        // last two are allocated by the producer.
        if (i < memory.size()) {
            ASSERT_EQ(calls->announceBuffer(ds, memory[i].data(), payload, nullptr, &buffers[i]), GC_ERR_SUCCESS);
        } else {
            ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffers[i]), GC_ERR_SUCCESS);
        }
        // Announcing only makes a buffer known; it can take a frame once it is queued.
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffers[i]), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(stream->integer("StreamAnnouncedBufferCount"), 4);
    // Registered before the acquisition starts, so that no delivered frame goes without its event.
    EVENT_HANDLE event = registerNewBuffer();
    const uint64_t frames = 10;
    // The host side starts before the camera, so the first frame finds a running stream with
    // queued buffers.
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, frames), GC_ERR_SUCCESS) << lastError(*gentl);
    ASSERT_TRUE(remote->execute("AcquisitionStart"));
    for (uint64_t i = 0; i < frames; ++i) {
        unsigned char data[16];
        // Set afresh in each round, because EventGetData writes the size it used into it.
        size_t size = sizeof data;
        ASSERT_EQ(gentl->EventGetData(event, data, &size, 10000), GC_ERR_SUCCESS) << lastError(*gentl);
        const BUFFER_HANDLE buffer = PortTest::eventBuffer(*calls, event, data);
        // The event has to name one of the four announced handles.
        ASSERT_NE(std::find(buffers.begin(), buffers.end(), buffer), buffers.end());
        PortTest::expectImageInformation(*calls, ds, buffer, {512, 512, 0x01080001});
        // Ten frames pass through four buffers, so each one goes back to the queue as soon as it
        // has been checked.
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(PortTest::infoValue<uint64_t>(
                  [&](INFO_DATATYPE* t, void* b, size_t* s) {
                      return calls->eventGetInfo(event, PortTest::EventInfoNumFired, t, b, s);
                  },
                  INFO_DATATYPE_UINT64),
              frames);
    EXPECT_EQ(stream->integer("StreamDeliveredFrameCount"), static_cast<int64_t>(frames));
    // Stops in the reverse order of the start: the camera first, then the host's stream.
    EXPECT_TRUE(remote->execute("AcquisitionStop"));
    EXPECT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // The stream's node map reads the same lifetime counts as its information.
    struct Counter {
        const char* name;
        STREAM_INFO_CMD command;
    };
    for (const Counter counter : {Counter{"StreamStartedFrameCount", STREAM_INFO_NUM_STARTED},
                                  Counter{"StreamDeliveredFrameCount", STREAM_INFO_NUM_DELIVERED},
                                  Counter{"StreamLostFrameCount", STREAM_INFO_NUM_UNDERRUN}}) {
        SCOPED_TRACE(counter.name);
        // Both reads come after the stop, when the counts no longer move, so they can be compared
        // for equality.
        const auto expected = PortTest::infoValue<uint64_t>(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->DSGetInfo(ds, counter.command, t, b, s); },
            INFO_DATATYPE_UINT64);
        // Tells a failed read from a true count of 0, which is a plausible value for lost frames.
        std::string error;
        EXPECT_EQ(stream->integer(counter.name, &error), static_cast<int64_t>(expected));
        EXPECT_EQ(error, "");
    }
    // Takes the buffers out of the queues first, because a buffer still queued cannot be revoked.
    EXPECT_EQ(gentl->DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) EXPECT_EQ(gentl->DSRevokeBuffer(ds, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace ArvCtiTest
