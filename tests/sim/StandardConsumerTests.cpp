// A consumer that knows only the standard GenTL calls (and the vendor's
// feature call to start the camera) gets verified frames.
#include "sim/SimFrame.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

using StandardConsumer = ProducerTest;

// Asks twice: first without a buffer for type and size, then for the text. Any failure, or a type
// other than string, gives "?", which fails the caller's comparison with something visible in the
// output.
std::string infoString(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    if (query(&type, nullptr, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING) return "?";
    std::string text(size, '\0');
    if (query(&type, text.data(), &size) != GC_ERR_SUCCESS) return "?";
    // The size counts the terminating zero, so at least 1 is expected here: "SimCti Card" has 11
    // characters, is reported as 12 and is cut back to 11.
    text.resize(size - 1);
    return text;
}

// Serves the three ID queries, which share the shape parent, index, buffer, size. It uses EXPECT
// because gtest's ASSERT macros need a function that returns void.
template <typename Query>
std::string idAt(Query query, void* parent, uint32_t index) {
    size_t size = 0;
    EXPECT_EQ(query(parent, index, nullptr, &size), GC_ERR_SUCCESS);
    std::string text(size, '\0');
    EXPECT_EQ(query(parent, index, text.data(), &size), GC_ERR_SUCCESS);
    text.resize(size - 1);
    return text;
}

// Walks the whole chain from the transport layer to the stream and back. Info commands are mostly
// given as plain numbers, so the numbers themselves are tested and not just the header's names for
// them.
TEST_F(StandardConsumer, EnumeratesOpensAnnouncesAndReceivesFrames) {
    const uint32_t tlVendor = 1;
    // Asked of the library itself, before any transport layer is open.
    EXPECT_EQ(infoString([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.GCGetInfo(tlVendor, t, b, s); }),
              "Simulated Vision");
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    bool8_t changed = 0;
    // The list has to be updated before it is counted. Whether it changed does not matter here, so
    // the flag is required by the call but not looked at.
    ASSERT_EQ(gentl.TLUpdateInterfaceList(tl, &changed, 1000), GC_ERR_SUCCESS);
    uint32_t interfaces = 0;
    ASSERT_EQ(gentl.TLGetNumInterfaces(tl, &interfaces), GC_ERR_SUCCESS);
    ASSERT_EQ(interfaces, 1u);
    const std::string ifId = idAt(gentl.TLGetInterfaceID, tl, 0);
    // Command 0 must give back the very ID it was asked with, and it must do so before the
    // interface is opened.
    EXPECT_EQ(infoString([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return gentl.TLGetInterfaceInfo(tl, ifId.c_str(), 0, t, b, s);
              }),
              ifId);
    IF_HANDLE iface = nullptr;
    ASSERT_EQ(gentl.TLOpenInterface(tl, ifId.c_str(), &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS);
    uint32_t devices = 0;
    ASSERT_EQ(gentl.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    ASSERT_EQ(devices, 1u);
    const std::string devId = idAt(gentl.IFGetDeviceID, iface, 0);
    const int32_t deviceVendor = 1, deviceModel = 2;
    // The interface answers for a device that is not open yet. Further down the device answers for
    // itself through its own handle.
    EXPECT_EQ(infoString([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return gentl.IFGetDeviceInfo(iface, devId.c_str(), deviceVendor, t, b, s);
              }),
              "Simulated Vision");
    DEV_HANDLE dev = nullptr;
    ASSERT_EQ(gentl.IFOpenDevice(iface, devId.c_str(), DEVICE_ACCESS_EXCLUSIVE, &dev), GC_ERR_SUCCESS);
    EXPECT_EQ(infoString([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl.DevGetInfo(dev, deviceModel, t, b, s); }),
              "SimCti Card");
    uint32_t streams = 0;
    ASSERT_EQ(gentl.DevGetNumDataStreams(dev, &streams), GC_ERR_SUCCESS);
    ASSERT_EQ(streams, 1u);
    DS_HANDLE ds = nullptr;
    // The string idAt returns is a temporary. It lives until the end of the full expression, so
    // its c_str() is valid for the length of the call.
    ASSERT_EQ(gentl.DevOpenDataStream(dev, idAt(gentl.DevGetDataStreamID, dev, 0).c_str(), &ds), GC_ERR_SUCCESS);

    const int32_t streamPayloadSize = 7;
    size_t payload = 0;
    INFO_DATATYPE type = 0;
    // A value of fixed size needs one call: the capacity goes in with the variable itself as the
    // buffer. The type is checked afterwards, because the bytes are read as a size_t.
    size_t size = sizeof payload;
    ASSERT_EQ(gentl.DSGetInfo(ds, streamPayloadSize, &type, &payload, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_SIZET);
    EXPECT_EQ(payload, 640u * 480u);

    std::vector<BUFFER_HANDLE> buffers(3);
    for (BUFFER_HANDLE& buffer : buffers) {
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
    }
    // Announcing makes a buffer known; queueing offers it for filling. Both come before the start.
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(gentl.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    const uint64_t wanted = 10;
    // The limit of ten makes the stream stop by itself, which is checked after the loop.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, wanted), GC_ERR_SUCCESS);
    // The camera has a port of its own, got from the device. It starts after the stream, so its
    // first frame meets a running stream with buffers queued.
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(gentl.DevGetPort(dev, &port), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);

    // Frame numbers must rise strictly, and the first must be above 0. Gaps are allowed: 1, 2, 4
    // passes, while 1, 2, 2 does not.
    uint64_t previous = 0;
    for (uint64_t i = 0; i < wanted; ++i) {
        unsigned char data[16];
        size = sizeof data;
        ASSERT_EQ(gentl.EventGetData(event, data, &size, hangGuardMs), GC_ERR_SUCCESS) << lastError(gentl);
        BUFFER_HANDLE buffer = nullptr;
        // The event data begins with the buffer handle. It is copied out because a byte array need
        // not be aligned for a pointer; 8 is the size of one in a 64-bit build.
        std::memcpy(&buffer, data, 8);
        void* base = nullptr;
        size = sizeof base;
        ASSERT_EQ(gentl.DSGetBufferInfo(ds, buffer, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_SUCCESS);
        std::string why;
        const auto number = SimCti::verifyFrame(base, payload, &why);
        // Fatal, because the number is dereferenced next.
        ASSERT_TRUE(number.has_value()) << why;
        EXPECT_GT(*number, previous);
        previous = *number;
        // Goes back after the check, since from here on the producer may fill it again. Ten frames
        // need the three buffers to go round.
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    // The stream stopped itself after the frames asked for.
    const int32_t streamIsGrabbing = 8;
    // Starts as 1, so a call that succeeds without writing the value fails the check for 0.
    bool8_t grabbing = 1;
    size = sizeof grabbing;
    ASSERT_EQ(gentl.DSGetInfo(ds, streamIsGrabbing, &type, &grabbing, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(grabbing, 0);

    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
    // Stopping must succeed even though the stream has already ended by itself.
    EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // Takes the buffers out of the queue so that they can be revoked. After that the handles are
    // closed from the inside out: stream, device, interface, transport layer.
    EXPECT_EQ(gentl.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE buffer : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(ds, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCUnregisterEvent(ds, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(ds), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevClose(dev), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.TLClose(tl), GC_ERR_SUCCESS);
    // Counts what the test left open, so a close that reports success but keeps its handle would
    // show up here.
    EXPECT_EQ(control.counts().openHandles, 0);
}

// The same on every platform (the node maps' own test needs Aravis): the
// file's full path and the transport layer's XML read through its port.
TEST_F(StandardConsumer, GivesItsFullPathAndTheTransportLayersXml) {
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    const std::string path = infoString([&](INFO_DATATYPE* t, void* b, size_t* s) {
        return gentl.TLGetInfo(tl, TL_INFO_PATHNAME, t, b, s);
    });
    // substr clips when the path is shorter than the directory, so a short path fails the
    // comparison and does not throw.
    EXPECT_EQ(path.substr(0, Platform::executableDirectory().size()), Platform::executableDirectory()) << path;
    // The file name has 10 characters and the separator before it is one more, so a full path must
    // be longer than 11. Fatal, as the index arithmetic below relies on it.
    ASSERT_GT(path.size(), 11u);
    EXPECT_EQ(path.substr(path.size() - 10), "simcti.cti");
    // Either separator will do, since this test also runs on Windows.
    EXPECT_TRUE(path[path.size() - 11] == '/' || path[path.size() - 11] == '\\') << path;

    using UrlInfo = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*);
    using ReadPort = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint64_t, void*, size_t*);
    // Looked up by exported name and cast to the types above. The compiler cannot check such a
    // cast, so the types have to match the exported functions.
    auto urlInfo = reinterpret_cast<UrlInfo>(Platform::findSymbol(gentl.module, "GCGetPortURLInfo"));
    auto readPort = reinterpret_cast<ReadPort>(Platform::findSymbol(gentl.module, "GCReadPort"));
    // Two items of the URL's information: where the XML starts in the port's address space, and
    // how many bytes it has.
    const int32_t fileAddress = 7, fileSize = 8;
    uint64_t address = 0, size = 0;
    INFO_DATATYPE type = 0;
    size_t length = sizeof address;
    ASSERT_EQ(urlInfo(tl, 0, fileAddress, &type, &address, &length), GC_ERR_SUCCESS) << lastError(gentl);
    length = sizeof size;
    ASSERT_EQ(urlInfo(tl, 0, fileSize, &type, &size, &length), GC_ERR_SUCCESS);
    // Sized to exactly the reported length, so that one read fetches the whole document.
    std::string xml(static_cast<size_t>(size), '\0');
    length = xml.size();
    ASSERT_EQ(readPort(tl, address, xml.data(), &length), GC_ERR_SUCCESS) << lastError(gentl);
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<pFeature>TLPath</pFeature>"), std::string::npos);
    // The closing tag has 22 characters and the newline makes 23. Finding them at the very end
    // shows that the reported size is exact, with nothing cut off and no padding after it.
    EXPECT_EQ(xml.substr(xml.size() - 23), "</RegisterDescription>\n");
    EXPECT_EQ(gentl.TLClose(tl), GC_ERR_SUCCESS);
}

using PortRules = OpenStreamTest;

// Every port refuses, before any register: a size of 0, a missing buffer or
// size, a range past the end of the 64-bit space; reads and writes alike.
TEST_F(PortRules, EveryPortRefusesWhatNoRegisterTakes) {
    using ReadPort = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint64_t, void*, size_t*);
    using WritePort = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint64_t, const void*, size_t*);
    auto readPort = reinterpret_cast<ReadPort>(Platform::findSymbol(gentl.module, "GCReadPort"));
    auto writePort = reinterpret_cast<WritePort>(Platform::findSymbol(gentl.module, "GCWritePort"));
    // buffer tells whether a real buffer is passed or null. The size is passed as it stands,
    // however small the real buffer is.
    struct Case {
        const char* what;
        uint64_t address;
        size_t size;
        bool buffer;
        GC_ERROR expected;
    };
    // For "4 GiB" the real buffer holds 4 bytes, so the refusal must come before any copying. That
    // size would also become 0 if it were cut to 32 bits. In the last row the address is 2 below
    // 2^64, so 4 bytes would wrap round to the bottom of the space.
    const Case cases[] = {
        {"no bytes", 0, 0, true, GC_ERR_INVALID_PARAMETER},
        {"no buffer", 0, 4, false, GC_ERR_INVALID_PARAMETER},
        {"4 GiB", 0, size_t{1} << 32, true, GC_ERR_INVALID_PARAMETER},
        {"past the top of the 64-bit space", ~uint64_t{0} - 1, 4, true, GC_ERR_INVALID_ADDRESS},
    };
    for (void* handle : {static_cast<void*>(tl), iface, dev, ds, port}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            unsigned char bytes[4] = {};
            // A fresh copy for each call, because the size goes in by pointer and the call may
            // change it.
            size_t size = c.size;
            EXPECT_EQ(readPort(handle, c.address, c.buffer ? bytes : nullptr, &size), c.expected) << lastError(gentl);
            size = c.size;
            EXPECT_EQ(writePort(handle, c.address, c.buffer ? bytes : nullptr, &size), c.expected) << lastError(gentl);
        }
        // The table rows all pass a size, so the missing one is tried separately.
        unsigned char byte = 0;
        EXPECT_EQ(readPort(handle, 0, &byte, nullptr), GC_ERR_INVALID_PARAMETER);
    }
}

TEST_F(StandardConsumer, UnofferedEntryPointsSayNotImplemented) {
    using Untyped = GC_ERROR (*)();
    for (const char* name : {"GCReadPortStacked", "DSGetBufferChunkData", "ImageRelease", "GenapiSetFloat"}) {
        auto entry = reinterpret_cast<Untyped>(Platform::findSymbol(gentl.module, name));
        // The name must resolve, so that a consumer that looks up all functions at load still gets
        // through. It learns from the call itself that the function is not offered.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(), GC_ERR_NOT_IMPLEMENTED) << name;
    }
    // The log holds one line, for the single call made above, with the name and the code that was
    // returned.
    EXPECT_EQ(control.callLog("GCReadPortStacked"), std::vector<std::string>{"GCReadPortStacked = -1003"});
}

}  // namespace
}  // namespace SimCtiTest
