// simcti.cti as a standard GenTL consumer uses it: the node map of every
// module fetched through its port and built by Aravis's GenICam parser,
// features read and written through their registers, and ten frames with
// the standard image information.
#include "sim/SimFrame.h"
#include "tests/ports/StandardConsumer.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

using PortTest::NodeMap;

// Fixture for the tests below. The base set-up runs first because the standard calls are taken
// from its module, and the inherited handles (tl, iface, dev, ds, port) are what the tests pass to
// load().
class PortConsumer : public OpenStreamTest {
protected:
    void SetUp() override {
        OpenStreamTest::SetUp();
        calls = std::make_unique<PortTest::StandardCalls>(gentl.module);
    }
    // Builds a node map for one module handle. NodeMap::load() reports trouble as text, with the
    // empty string for success. A failure is recorded here and null comes back, so callers check
    // the pointer with ASSERT before they use it.
    std::unique_ptr<NodeMap> load(void* handle) {
        auto nodes = std::make_unique<NodeMap>(*calls, handle);
        const std::string failure = nodes->load();
        EXPECT_EQ(failure, "");
        // The move is needed: a local named inside a conditional expression is not moved
        // implicitly, and a unique_ptr cannot be copied.
        return failure.empty() ? std::move(nodes) : nullptr;
    }
    std::unique_ptr<PortTest::StandardCalls> calls;
};

// Lets one helper serve GetInfo calls of different shapes: the caller's lambda binds the handle
// and the command and leaves type, buffer and size open.
std::string info(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query) {
    return PortTest::infoText(query);
}

// One table row per module, all taken through the same steps, then checks that concern the
// transport layer alone.
TEST_F(PortConsumer, EveryModuleServesItsNodeMapThroughItsPort) {
    struct Module {
        const char* what;
        void* handle;
        const char* module;
        const char* portName;
        const char* identity;  // a feature whose register answers the module's ID
        // The expected ID comes from the module's GetInfo call rather than its node map, so the
        // comparison at the end of the loop joins two separate routes. The camera has no such call
        // here, and its serial number is written out.
        std::string id;
    };
    const std::vector<Module> modules = {
        {"transport layer", tl, "TLSystem", "TLPort", "TLID",
         info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.TLGetInfo(tl, TL_INFO_ID, t, b, s); })},
        {"interface", iface, "TLInterface", "InterfacePort", "InterfaceID",
         info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.IFGetInfo(iface, INTERFACE_INFO_ID, t, b, s); })},
        {"device", dev, "TLDevice", "DevicePort", "DeviceID",
         info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.DevGetInfo(dev, DEVICE_INFO_ID, t, b, s); })},
        {"camera", port, "Device", "Device", "DeviceSerialNumber", "SIM-00000001"},
        {"data stream", ds, "TLDataStream", "StreamPort", "StreamID",
         info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.DSGetInfo(ds, STREAM_INFO_ID, t, b, s); })},
    };
    for (const Module& module : modules) {
        SCOPED_TRACE(module.what);
        auto nodes = load(module.handle);
        // Fatal, because the lines below dereference the node map. It ends the whole test, not
        // just this module's turn.
        ASSERT_NE(nodes, nullptr);
        EXPECT_EQ(nodes->module, module.module);
        EXPECT_EQ(nodes->portName, module.portName);
        EXPECT_TRUE(ARV_IS_GC_PORT(nodes->node(module.portName))) << "the XML's registers are read through its port";
        // rfind with position 0 can match at the start and nowhere else, so this is a prefix test.
        // What follows the semicolon is left open.
        EXPECT_EQ(nodes->url.rfind("Local:" + nodes->fileName + ";", 0), 0u) << nodes->url;
        // size carries the capacity in and may be changed by the call, so it is set again before
        // later calls.
        std::vector<char> url(512);
        size_t size = url.size();
        ASSERT_EQ(calls->getPortUrl(module.handle, url.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(std::string(url.data()), nodes->url);
        PortTest::expectEveryRegisterReadable(*calls, module.handle, *nodes);
        PortTest::expectSchemaNames(*nodes);
        // Asking for more than zero keeps a node map that yields nothing from passing unnoticed.
        EXPECT_GT(PortTest::expectReadableWhole(*nodes), 0u);
        EXPECT_EQ(nodes->text(module.identity), module.id);

        // One byte and a real buffer, so the request itself is well formed and the address is the
        // thing refused.
        unsigned char byte = 0;
        size = 1;
        EXPECT_EQ(calls->readPort(module.handle, 0x10, &byte, &size), GC_ERR_INVALID_ADDRESS);
        INFO_DATATYPE type = 0;
        size = sizeof url;
        // Index 0 is the one URL a module has, so 1 is already past the end.
        EXPECT_EQ(calls->getPortUrlInfo(module.handle, 1, PortTest::UrlInfoUrl, &type, url.data(), &size),
                  GC_ERR_INVALID_INDEX);
    }
    // The address of a local variable is not null, yet it was not handed out as a handle. The
    // producer has to recognise that and answer with an error code.
    int notOpen = 0;
    uint32_t count = 0;
    EXPECT_EQ(calls->getNumPortUrls(&notOpen, &count), GC_ERR_INVALID_HANDLE);

    // The transport layer's path is the loaded file's, in full.
    const std::string path =
        info([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.TLGetInfo(tl, TL_INFO_PATHNAME, t, b, s); });
    EXPECT_EQ(path, Platform::executableDirectory() + "/simcti.cti");
    // The maps built in the loop are gone by now, so the transport layer's is loaded afresh.
    auto system = load(tl);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->text("TLPath"), path);
    EXPECT_EQ(system->integer("GenTLVersionMajor"), 1);
    // The command comes before the selector checks because the selector's range follows the
    // interface list.
    EXPECT_TRUE(system->execute("InterfaceUpdateList"));
    // The selector's range is the listed entries: a strict GenApi refuses a
    // write beyond it before the port (Aravis's does not check ranges on
    // writes, so the port's own refusal is what shows here).
    std::string error;
    // GLib wants the error pointer null on entry. g_clear_error frees an error that was set and
    // does nothing for null.
    GError* failure = nullptr;
    auto* selector = ARV_GC_INTEGER(system->node("InterfaceSelector"));
    // The selector counts from 0, so with one interface listed both ends are 0 and the write of 1
    // below is the first value out of range.
    EXPECT_EQ(arv_gc_integer_get_min(selector, &failure), 0);
    EXPECT_EQ(arv_gc_integer_get_max(selector, &failure), 0);
    EXPECT_EQ(failure, nullptr);
    g_clear_error(&failure);
    EXPECT_FALSE(system->setInteger("InterfaceSelector", 1, &error)) << "one interface is listed";
    // After the refused write the selector must still stand on a listed entry: the ID it shows is
    // looked up in the transport layer's own list and has to come back unchanged.
    EXPECT_EQ(system->text("InterfaceID"), info([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return gentl.TLGetInterfaceInfo(tl, system->text("InterfaceID").c_str(), INTERFACE_INFO_ID, t, b, s);
              }));
}

// Values are written through the node map and read by name, then the other way round. Both ways
// must reach the same state, and the node map must not answer from an outdated copy.
TEST_F(PortConsumer, CameraRegistersRunTheFeatureChecks) {
    auto camera = load(port);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->setInteger("Width", 320));
    EXPECT_EQ(getInteger(port, "Width"), 320);
    // The payload follows the width at once: 320 x 480 at one byte per pixel is 153600.
    EXPECT_EQ(camera->integer("PayloadSize"), 320 * 480);
    // Changed behind the node map's back: had it kept the 320 written above, the next read would
    // show it.
    ASSERT_EQ(gentl.GenapiSetString(port, "Width", "352"), GC_ERR_SUCCESS);
    EXPECT_EQ(camera->integer("Width"), 352);
    ASSERT_TRUE(camera->setReal("ExposureTime", 2500.5));
    EXPECT_EQ(getString(port, "ExposureTime"), "2500.5");
    ASSERT_EQ(gentl.GenapiSetString(port, "ExposureTime", "125"), GC_ERR_SUCCESS);
    EXPECT_DOUBLE_EQ(camera->real("ExposureTime"), 125);
    ASSERT_TRUE(camera->setEntry("PixelFormat", "Mono16"));
    EXPECT_EQ(getString(port, "PixelFormat"), "Mono16");
    // Back to Mono8, which the checks during acquisition expect to find.
    ASSERT_TRUE(camera->setEntry("PixelFormat", "Mono8"));

    // The same checks as by name: ranges, access, the pixel format locked while acquiring.
    std::string error;
    EXPECT_FALSE(camera->setInteger("Width", 8, &error));
    // The refused 8 must leave no trace: 352 is the width set by name above.
    EXPECT_EQ(getInteger(port, "Width"), 352);
    // Register addresses are looked up by name in the node map, so the test does not depend on how
    // the registers are laid out.
    const auto payloadRegister = camera->registerNamed("PayloadSizeReg");
    const auto formatRegister = camera->registerNamed("PixelFormatReg");
    const auto widthRegister = camera->registerNamed("WidthReg");
    ASSERT_TRUE(payloadRegister && formatRegister && widthRegister);
    int64_t value = 5;
    size_t size = sizeof value;
    EXPECT_EQ(calls->writePort(port, payloadRegister->address, &value, &size), GC_ERR_ACCESS_DENIED);
    // Same address and value as before, but 4 bytes instead of 8. The answer changes from access
    // denied to invalid address, so the extent of a transfer is judged before the right to write.
    size = 4;
    EXPECT_EQ(calls->writePort(port, payloadRegister->address, &value, &size), GC_ERR_INVALID_ADDRESS) << "half a register";
    // The size is right this time and the register takes writes, which leaves the value as the
    // reason for the refusal.
    value = 12345;
    size = sizeof value;
    EXPECT_EQ(calls->writePort(port, formatRegister->address, &value, &size), GC_ERR_INVALID_VALUE) << "no such entry";
    // 16 bytes from the start of the width's register: a transfer must not run on into whatever
    // follows it.
    unsigned char twoRegisters[16];
    size = sizeof twoRegisters;
    EXPECT_EQ(calls->readPort(port, widthRegister->address, twoRegisters, &size), GC_ERR_INVALID_ADDRESS);
    ASSERT_TRUE(camera->setText("DeviceUserText", "bench 3"));
    EXPECT_EQ(getString(port, "DeviceUserText"), "bench 3");
    EXPECT_EQ(camera->text("DeviceUserText"), "bench 3");
    // While acquiring, TLParamsLocked shows GenApi the features the producer
    // locks (a strict GenApi refuses their writes before the port; the port
    // refuses them as well).
    auto locked = [&](const char* name) {
        // A failed evaluation also answers FALSE, which would pass for "not locked", so the error
        // is checked separately.
        GError* failure = nullptr;
        const gboolean answer = arv_gc_feature_node_is_locked(ARV_GC_FEATURE_NODE(camera->node(name)), &failure);
        EXPECT_EQ(failure, nullptr) << name;
        g_clear_error(&failure);
        return answer != FALSE;
    };
    EXPECT_EQ(camera->integer("TLParamsLocked"), 0);
    EXPECT_FALSE(locked("PixelFormat"));
    // Starting the stream is enough to lock. This test neither starts the camera nor announces
    // buffers. The infinite frame count keeps the stream from ending by itself before the checks
    // are done.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(camera->integer("TLParamsLocked"), 1);
    for (const char* name : {"PixelFormat", "Width", "Height"}) EXPECT_TRUE(locked(name)) << name;
    // A feature outside the lock, to show that the answer differs by feature.
    EXPECT_FALSE(locked("ExposureTime"));
    EXPECT_FALSE(camera->setEntry("PixelFormat", "RGB8", &error));
    EXPECT_EQ(getString(port, "PixelFormat"), "Mono8");
    EXPECT_EQ(gentl.GenapiSetString(port, "PixelFormat", "Mono8"), GC_ERR_SUCCESS) << "an unchanged value is accepted";
    // A consumer's own lock around its start is taken; the producer's holds regardless.
    EXPECT_TRUE(camera->setInteger("TLParamsLocked", 0));
    EXPECT_EQ(camera->integer("TLParamsLocked"), 1);
    EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // The consumer's last written value was 0 as well, so nothing holds the lock once the stream
    // stops.
    EXPECT_EQ(camera->integer("TLParamsLocked"), 0);

    // The card's own features are in the device's node map.
    auto card = load(dev);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->setEntry("LineTermination", "Off"));
    EXPECT_EQ(getString(dev, "LineTermination"), "Off");
    EXPECT_EQ(card->text("DeviceModelName"), getString(dev, "DeviceModelName"));
}

// The order matters: announce and queue, register the event, start the stream, then the camera.
// The end runs the other way, camera first, and revokes the buffers last.
TEST_F(PortConsumer, StreamsTenFramesWithStandardImageInformation) {
    auto camera = load(port);
    auto stream = load(ds);
    ASSERT_TRUE(camera != nullptr && stream != nullptr);
    ASSERT_EQ(stream->integer("PayloadSize"), static_cast<int64_t>(payload));
    // 640 x 480 at one byte per pixel, 307200. The image information expected in the loop is
    // written for this size.
    ASSERT_EQ(payload, 640u * 480u);
    // Memory of the consumer's own for the first two of four buffers; the producer allocates the
    // other two. These vectors must keep their storage until the buffers are revoked at the end.
    std::vector<std::vector<unsigned char>> memory(2, std::vector<unsigned char>(payload));
    std::vector<BUFFER_HANDLE> buffers(4);
    for (size_t i = 0; i < buffers.size(); ++i) {
        if (i < memory.size()) {
            ASSERT_EQ(calls->announceBuffer(ds, memory[i].data(), payload, nullptr, &buffers[i]), GC_ERR_SUCCESS)
                << lastError(gentl);
        } else {
            ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffers[i]), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffers[i]), GC_ERR_SUCCESS);
    }
    BUFFER_HANDLE duplicate = nullptr;
    // Memory that is already announced is refused a second time.
    EXPECT_EQ(calls->announceBuffer(ds, memory[0].data(), payload, nullptr, &duplicate), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(PortTest::infoValue<bool8_t>(
                  [&](INFO_DATATYPE* t, void* b, size_t* s) {
                      return calls->bufferInfo(ds, buffers[0], PortTest::InfoImagePresent, t, b, s);
                  },
                  INFO_DATATYPE_BOOL8),
              0)
        << "no image before the first fill";
    // Two own buffers and two allocated ones; the refused duplicate does not count.
    EXPECT_EQ(stream->integer("StreamAnnouncedBufferCount"), 4);

    // Registered before the start, so that the first frame also fires it and the count at the end
    // comes to ten.
    EVENT_HANDLE event = registerNewBuffer();
    const uint64_t frames = 10;
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, frames), GC_ERR_SUCCESS);
    ASSERT_TRUE(camera->execute("AcquisitionStart"));
    bool ownMemorySeen = false;
    for (uint64_t i = 0; i < frames; ++i) {
        unsigned char data[16];
        size_t size = sizeof data;
        ASSERT_EQ(gentl.EventGetData(event, data, &size, hangGuardMs), GC_ERR_SUCCESS) << lastError(gentl);
        const BUFFER_HANDLE buffer = PortTest::eventBuffer(*calls, event, data);
        // Fatal: a handle that is not one of ours must not go into the calls below.
        ASSERT_NE(std::find(buffers.begin(), buffers.end(), buffer), buffers.end());
        PortTest::expectImageInformation(*calls, ds, buffer, {640, 480, 0x01080001});
        void* base = bufferBase(buffer);
        ownMemorySeen = ownMemorySeen || base == memory[0].data() || base == memory[1].data();
        std::string why;
        // Not fatal, so that after a bad frame the buffer still goes back and the remaining frames
        // are checked too.
        EXPECT_TRUE(SimCti::verifyFrame(base, payload, &why).has_value()) << why;
        // Queued again once it has been checked, since the producer may then overwrite it. Four
        // buffers cannot carry ten frames without going round.
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    EXPECT_TRUE(ownMemorySeen);
    EXPECT_EQ(PortTest::infoValue<uint64_t>(
                  [&](INFO_DATATYPE* t, void* b, size_t* s) {
                      return calls->eventGetInfo(event, PortTest::EventInfoNumFired, t, b, s);
                  },
                  INFO_DATATYPE_UINT64),
              frames);
    EXPECT_EQ(stream->integer("StreamDeliveredFrameCount"), static_cast<int64_t>(frames));
    ASSERT_TRUE(camera->execute("AcquisitionStop"));
    EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // The loop put the buffers back in the queue. They have to leave it before they can be
    // revoked.
    EXPECT_EQ(gentl.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* returned = nullptr;
        ASSERT_EQ(gentl.DSRevokeBuffer(ds, buffers[i], &returned, nullptr), GC_ERR_SUCCESS);
        // Consumer memory is handed back by address, and the consumer goes on owning it. For
        // memory the producer allocated there is nothing to return, hence null.
        EXPECT_EQ(returned, i < memory.size() ? static_cast<void*>(memory[i].data()) : nullptr);
    }
}

}  // namespace
}  // namespace SimCtiTest
