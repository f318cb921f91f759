// arvcti.cti as a GenTL consumer sees it, on Aravis's fake GigE Vision camera:
// the open chain and its information, features, buffers, a free-running
// stream and event waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/arvcti/ProducerSession.h"

namespace ArvCtiTest {
namespace {

using ConsumerTest = ProducerSession;

// Checks the GenTL producer from the consumer's side, using the handles the fixture has opened
// from the transport layer down to the data stream. The helpers fold the two-step size query, the
// frame check and the event wait into one call each. A streaming test announces and queues
// buffers, registers the new-buffer event, starts camera and stream, then takes each frame and
// usually queues its buffer again. A buffer still in a queue cannot be revoked, so a flush comes
// before the revoke. infoText returns "error" or "no size check" in place of the text, so a failed
// query shows up in the comparison that uses it.
std::string infoText(const std::function<GC_ERROR(INFO_DATATYPE*, void*, size_t*)>& query) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    // With no buffer the query only reports the size it needs, which counts the closing NUL.
    if (query(&type, nullptr, &size) != GC_ERR_SUCCESS) return "error";
    std::string text(size, '\0');
    // Offers one byte too few: "Fake" needs 5, so with 4 the call must fail and write 5 back into
    // the size.
    size_t tooSmall = size - 1;
    if (query(&type, text.data(), &tooSmall) != GC_ERR_BUFFER_TOO_SMALL || tooSmall != size) return "no size check";
    if (query(&type, text.data(), &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING) return "error";
    // Cuts off the NUL that the size counted, so that the result compares equal to a plain
    // literal.
    return text.substr(0, size - 1);
}

// Goes down the chain by counts and IDs, then back up through the parent queries, and ends with
// two opens that must fail for different reasons.
TEST_F(ConsumerTest, ListsOneGigEInterfaceAndTheAddressedDevice) {
    uint32_t count = 0;
    ASSERT_EQ(gentl->TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(id(gentl->TLGetInterfaceID, tl), "GigEVision");
    ASSERT_EQ(gentl->IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(id(gentl->IFGetDeviceID, iface), "127.0.0.1");
    // Read from the camera's bootstrap registers when the list was updated:
    // the same identity as the open device's.
    for (const DEVICE_INFO_CMD command : {DEVICE_INFO_VENDOR, DEVICE_INFO_MODEL, DEVICE_INFO_VERSION}) {
        SCOPED_TRACE("device information " + std::to_string(command));
        // The same command is asked twice, here through the interface by device ID and below
        // through the open device.
        const std::string listed = infoText([&](INFO_DATATYPE* type, void* buffer, size_t* size) {
            return gentl->IFGetDeviceInfo(iface, "127.0.0.1", command, type, buffer, size);
        });
        const std::string opened = infoText([&](INFO_DATATYPE* type, void* buffer, size_t* size) {
            return gentl->DevGetInfo(dev, command, type, buffer, size);
        });
        // Two failed queries would both give "error" and compare equal, so an empty or failed
        // answer is ruled out before the comparison.
        EXPECT_NE(listed, "");
        EXPECT_NE(listed, "error");
        EXPECT_EQ(listed, opened);
    }
    EXPECT_EQ(id(gentl->DevGetDataStreamID, dev), "Stream0");

    IF_HANDLE parentInterface = nullptr;
    DEV_HANDLE parentDevice = nullptr;
    ASSERT_EQ(gentl->DevGetParentIF(dev, &parentInterface), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSGetParentDev(ds, &parentDevice), GC_ERR_SUCCESS);
    EXPECT_EQ(parentInterface, iface);
    EXPECT_EQ(parentDevice, dev);
    // The address of a local variable is a handle the producer never gave out. It has to be
    // recognized as unknown and refused.
    int unknown = 0;
    EXPECT_EQ(gentl->DevGetParentIF(&unknown, &parentInterface), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl->DSGetParentDev(&unknown, &parentDevice), GC_ERR_INVALID_HANDLE);

    DEV_HANDLE second = nullptr;
    EXPECT_EQ(gentl->IFOpenDevice(iface, "127.0.0.1", DEVICE_ACCESS_CONTROL, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl->IFOpenDevice(iface, "10.0.0.1", DEVICE_ACCESS_CONTROL, &second), GC_ERR_INVALID_ID);
}

// The text answers go through infoText, so each is also tested with a missing buffer and with one
// that is a byte short. The numeric answers are read directly below.
TEST_F(ConsumerTest, AnswersInformationQueriesWithTheSizeProtocol) {
    // Each of these lambdas binds a handle and its entry point, so that a check needs to name only
    // the command.
    auto tlInfo = [&](int32_t command) {
        return infoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->TLGetInfo(tl, command, t, b, s); });
    };
    auto ifInfo = [&](int32_t command) {
        return infoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->IFGetInfo(iface, command, t, b, s); });
    };
    auto devInfo = [&](int32_t command) {
        return infoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return gentl->DevGetInfo(dev, command, t, b, s); });
    };
    auto listedInfo = [&](int32_t command) {
        return infoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return gentl->IFGetDeviceInfo(iface, "127.0.0.1", command, t, b, s);
        });
    };
    // Command numbers are counted separately for each kind of module: 2 asks the interface for
    // "GEV" but the device for "Fake", and 4 means something different to the transport layer and
    // the device.
    EXPECT_EQ(tlInfo(4), "Mixed");  // TL_INFO_TLTYPE
    EXPECT_EQ(tlInfo(5), "arvcti.cti");
    EXPECT_EQ(ifInfo(0), "GigEVision");
    EXPECT_EQ(ifInfo(2), "GEV");
    EXPECT_EQ(devInfo(0), "127.0.0.1");  // DEVICE_INFO_ID
    EXPECT_EQ(devInfo(1), "Aravis");     // vendor
    EXPECT_EQ(devInfo(2), "Fake");       // model
    EXPECT_EQ(devInfo(7), "GV01");       // serial number
    EXPECT_EQ(devInfo(4), "Aravis Fake (GV01)");
    EXPECT_EQ(listedInfo(2), "Fake");  // a listed device that is open answers from the camera

    uint64_t frequency = 0;
    INFO_DATATYPE type = 0;
    // The size goes in as the room offered and comes back as the bytes written, so it is set again
    // before the next query of another type.
    size_t size = sizeof frequency;
    ASSERT_EQ(gentl->DevGetInfo(dev, 9, &type, &frequency, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_UINT64);
    EXPECT_EQ(frequency, 1000000000u);
    size_t payload = 0;
    size = sizeof payload;
    ASSERT_EQ(gentl->DSGetInfo(ds, 7, &type, &payload, &size), GC_ERR_SUCCESS);  // STREAM_INFO_PAYLOAD_SIZE
    // 512 columns by 512 rows at one byte per pixel, 262144 bytes.
    EXPECT_EQ(payload, 512u * 512u);
    // A command number the device does not know has an error code of its own, distinct from that
    // of a wrong handle or too small a buffer.
    EXPECT_EQ(gentl->DevGetInfo(dev, 999, &type, &frequency, &size), GC_ERR_NOT_IMPLEMENTED);
}

// Goes through text calls first and typed calls after them. Width, PixelFormat and Height, which
// decide the size of a frame, are put back once they are checked.
TEST_F(ConsumerTest, ReadsAndWritesCameraFeaturesAsTextAndTyped) {
    EXPECT_EQ(get(port, "Width"), "512");
    ASSERT_EQ(set(port, "Width", "256"), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(getInteger(port, "Width"), 256);
    // The data stream answers from the camera's current settings: with Width at 256 the payload is
    // 256 * 512 = 131072 bytes, without the stream being opened again.
    EXPECT_EQ(getInteger(ds, "PayloadSize"), 256 * 512);
    EXPECT_EQ(getInteger(ds, "Width"), 256);
    ASSERT_EQ(set(port, "Width", "512"), GC_ERR_SUCCESS);

    ASSERT_EQ(set(port, "PixelFormat", "Mono16"), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(get(port, "PixelFormat"), "Mono16");
    ASSERT_EQ(set(port, "PixelFormat", "Mono8"), GC_ERR_SUCCESS);
    ASSERT_EQ(set(port, "TestBoolean", "true"), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(get(port, "TestBoolean"), "true");
    EXPECT_EQ(get(port, "DeviceVendorName"), "Aravis");

    // The camera has only ExposureTimeAbs; the standard name reaches it.
    ASSERT_EQ(set(port, "ExposureTime", "2500"), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(get(port, "ExposureTimeAbs"), "2500");
    // The typed entry points are fetched by name. They have to reach the same features as the text
    // calls: 128 written to Height as an integer reads back as 128.
    auto setFloat = entry<GenapiSetFloatFn>("GenapiSetFloat");
    auto getFloat = entry<GenapiGetFloatFn>("GenapiGetFloat");
    auto setInteger = entry<GenapiSetIntegerFn>("GenapiSetInteger");
    ASSERT_EQ(setFloat(port, "AcquisitionFrameRate", 50.0), GC_ERR_SUCCESS) << lastError(*gentl);
    double rate = 0;
    ASSERT_EQ(getFloat(port, "AcquisitionFrameRate", &rate), GC_ERR_SUCCESS);
    EXPECT_DOUBLE_EQ(rate, 50.0);
    ASSERT_EQ(setInteger(port, "Height", 128), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(getInteger(port, "Height"), 128);
    ASSERT_EQ(setInteger(port, "Height", 512), GC_ERR_SUCCESS);
    // This test has started no acquisition, so the call also shows that a stop with nothing to
    // stop succeeds.
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS) << lastError(*gentl);
}

// One refused call and how it must be reported. The call itself returns GC_ERR_GENAPI in each
// case; lastErrorCode is the closer reason given by GCGetLastError, genapiCode the number in the
// GenApi error block, and text has to appear in both places.
struct FeatureFailure {
    const char* what;
    std::function<GC_ERROR(ConsumerTest&)> call;
    GC_ERROR lastErrorCode;
    int32_t genapiCode;
    const char* text;
};

// Each failure is read back twice, as GenTL's last error and as the GenApi block. Both reads come
// right after the call, because a further failing call would put its own error in their place.
TEST_F(ConsumerTest, ReportsFeatureFailuresWithCodesAndTexts) {
    const std::vector<FeatureFailure> cases = {
        {"above the maximum", [](ConsumerTest& t) { return t.set(t.port, "Width", "5000"); }, GC_ERR_INVALID_VALUE, 3,
         "[Width] Value '5000' greater than allowed maximum '2048'"},
        {"unknown feature",
         [](ConsumerTest& t) {
             // The call needs somewhere to write; the value is not looked at, since the feature
             // does not exist.
             int64_t value = 0;
             return t.gentl->GenapiGetInteger(t.port, "NoSuchFeature", &value);
         },
         GC_ERR_NOT_AVAILABLE, 1, "[NoSuchFeature] not found"},
        {"read-only", [](ConsumerTest& t) { return t.set(t.port, "PayloadSize", "5"); }, GC_ERR_ACCESS_DENIED, 4,
         "[PayloadSize] Write error on read only feature"},
        {"no such entry", [](ConsumerTest& t) { return t.set(t.port, "PixelFormat", "Nope"); }, GC_ERR_INVALID_VALUE, 5,
         "[PixelFormat] 'Nope' not an entry"},
        {"not a command", [](ConsumerTest& t) { return t.gentl->GenapiExecuteCommand(t.port, "Width"); },
         GC_ERR_INVALID_PARAMETER, 2, "[Width] is not a command"},
        {"no cycle on the card", [](ConsumerTest& t) { return t.gentl->GenapiExecuteCommand(t.dev, "StartCycle"); },
         GC_ERR_NOT_AVAILABLE, 1, "[StartCycle] not found"},
        {"card setting out of range", [](ConsumerTest& t) { return t.set(t.dev, "StreamPacketSize", "100"); },
         GC_ERR_INVALID_VALUE, 3, "[StreamPacketSize] Value '100' outside the allowed range '576' to '65500'"},
    };
    for (const FeatureFailure& failure : cases) {
        // Names the row in a failure message, because all rows share the checks below.
        SCOPED_TRACE(failure.what);
        EXPECT_EQ(failure.call(*this), GC_ERR_GENAPI);
        GC_ERROR code = 0;
        char text[1024] = {};
        size_t size = sizeof text;
        ASSERT_EQ(gentl->GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(code, failure.lastErrorCode);
        EXPECT_STREQ(text, failure.text);
        size_t blockSize = 0;
        // The first call passes no memory and learns the size, the second fills a block of that
        // size.
        ASSERT_EQ(gentl->GenapiGetLastError(nullptr, &blockSize), GC_ERR_SUCCESS);
        std::vector<unsigned char> block(blockSize);
        ASSERT_EQ(gentl->GenapiGetLastError(block.data(), &blockSize), GC_ERR_SUCCESS);
        int32_t genapiCode = 0;
        uint32_t arguments = 0;
        // The block starts with the 4-byte code and the 4-byte argument count. Copying with memcpy
        // avoids reading these numbers through a cast pointer into a byte array.
        std::memcpy(&genapiCode, block.data(), 4);
        std::memcpy(&arguments, block.data() + 4, 4);
        EXPECT_EQ(genapiCode, failure.genapiCode);
        ASSERT_EQ(arguments, 2u);  // the feature name and the text
        const char* reason = nullptr;
        // The arguments follow the 8-byte head in entries of 16 bytes. The second entry begins at
        // 8 + 16 = 24 and its value 8 bytes later, at 32. That value is a pointer to the text, not
        // the characters themselves.
        std::memcpy(&reason, block.data() + 8 + 16 + 8, sizeof reason);
        EXPECT_STREQ(reason, failure.text);
    }
    EXPECT_EQ(get(port, "Width"), "512");  // nothing changed
}

// Each module answers the feature query for itself: the camera through port, the stream through ds
// and the card through dev.
TEST_F(ConsumerTest, ListsEveryCameraFeatureAndAnswersTheFeatureQuery) {
    const std::string all = get(port, "@!features");
    for (const char* name : {"Width", "PixelFormat", "AcquisitionStart", "TriggerSoftware", "ExposureTimeAbs",
                             "ExposureTime", "TestRegister", "GainRaw"}) {
        // A listed name ends with a line end, so searching for both keeps "Width" from matching
        // the start of a longer name.
        EXPECT_NE(all.find(std::string(name) + "\n"), std::string::npos) << name;
    }
    // One line end per feature makes their count the number of features listed.
    EXPECT_GE(std::count(all.begin(), all.end(), '\n'), 60);  // 31 are reachable from Root, the rest in no category
    // A name after =? asks about that one feature. The answer is the name and a line end if the
    // module has it, and empty text, not an error, if it does not.
    EXPECT_EQ(get(ds, "@!features =? BufferHeight"), "");
    EXPECT_EQ(get(ds, "@!features =? Height"), "Height\n");
    const std::string card = get(dev, "@!features");
    EXPECT_NE(card.find("StreamPacketSize\n"), std::string::npos);
    // The list has to agree with the calls: executing StartCycle on the card fails as not found in
    // the failure table above.
    EXPECT_EQ(card.find("StartCycle"), std::string::npos);
    EXPECT_EQ(get(dev, "DeviceSerialNumber"), "GV01");
    // 1048576 is 1024 * 1024 and must read back unchanged, not rounded to another size.
    ASSERT_EQ(set(dev, "StreamSocketBufferSize", "1048576"), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(get(dev, "StreamSocketBufferSize"), "1048576");
    EXPECT_EQ(set(dev, "DeviceID", "x"), GC_ERR_GENAPI);
}

// Checks a fake-camera frame: (x + y + frame ID) modulo 255 in Mono8.
bool followsPattern(const unsigned char* pixels, size_t width, size_t height, uint64_t frameId) {
    // Looks at a sample of the pixels. A frame of 512 by 512 gives 74 rows and 103 columns, 7622
    // pixels out of 262144.
    for (size_t y = 0; y < height; y += 7) {
        for (size_t x = 0; x < width; x += 5) {
            // With frame ID 250, the pixel at x = 5, y = 7 must be 262 % 255 = 7. The ID shifts
            // the whole pattern, so a buffer that still holds the frame before it fails the check.
            if (pixels[y * width + x] != (x + y + frameId) % 255) return false;
        }
    }
    return true;
}

// Mixes buffers in the consumer's memory with buffers the producer allocates, and follows each
// through delivery, queries and revoke.
TEST_F(ConsumerTest, StreamsFreeRunningFramesIntoBuffersOfBothKinds) {
    ASSERT_EQ(set(port, "AcquisitionFrameRate", "200"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    auto announce = entry<DSAnnounceBufferFn>("DSAnnounceBuffer");
    // The producer keeps using these addresses until the buffers are revoked, so the vectors must
    // not be resized or destroyed before the last loop.
    std::vector<std::vector<unsigned char>> ownMemory(3, std::vector<unsigned char>(payload));
    std::vector<BUFFER_HANDLE> buffers;
    // Only the addresses count. Each buffer carries its own as the user pointer and has to give it
    // back with each frame and at the revoke.
    int userTags[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        // Buffers 0 to 2 lie in ownMemory, buffers 3 to 5 in memory of the producer. The checks
        // below tell the kinds apart by this index.
        if (i < 3) {
            ASSERT_EQ(announce(ds, ownMemory[i].data(), payload, &userTags[i], &buffer), GC_ERR_SUCCESS) << lastError(*gentl);
        } else {
            ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, &userTags[i], &buffer), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
        buffers.push_back(buffer);
    }
    EXPECT_EQ(gentl->DSRevokeBuffer(ds, buffers[0], nullptr, nullptr), GC_ERR_RESOURCE_IN_USE);
    // Registered before the start, so that the first frame already finds an event to be signalled
    // on.
    EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS)
        << lastError(*gentl);

    uint64_t previous = 0;
    bool ownSeen = false;
    bool allocatedSeen = false;
    for (int frame = 0; frame < 20; ++frame) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(nextBuffer(event, 10000, buffer), GC_ERR_SUCCESS) << lastError(*gentl);
        ASSERT_NE(buffer, nullptr);
        const auto* base = bufferInfo<unsigned char*>(buffer, BUFFER_INFO_BASE);
        const size_t index = static_cast<size_t>(std::find(buffers.begin(), buffers.end(), buffer) - buffers.begin());
        // For an unknown handle the search ends at buffers.end(), which gives the index 6. The
        // test has to end here, before that index reaches ownMemory or userTags.
        ASSERT_LT(index, buffers.size());
        (index < 3 ? ownSeen : allocatedSeen) = true;
        // Frames for these buffers must arrive in the announced memory itself, not in a copy
        // elsewhere.
        if (index < 3) {
            EXPECT_EQ(base, ownMemory[index].data());
        }
        EXPECT_EQ(bufferInfo<void*>(buffer, BUFFER_INFO_USER_PTR), &userTags[index]);
        EXPECT_EQ(bufferInfo<size_t>(buffer, BUFFER_INFO_SIZE_FILLED), payload);
        EXPECT_EQ(bufferInfo<size_t>(buffer, BUFFER_INFO_WIDTH), 512u);
        EXPECT_EQ(bufferInfo<size_t>(buffer, BUFFER_INFO_HEIGHT), 512u);
        EXPECT_EQ(bufferInfo<uint64_t>(buffer, BUFFER_INFO_PIXELFORMAT), 0x01080001u);  // Mono8
        EXPECT_EQ(bufferInfo<bool8_t>(buffer, BUFFER_INFO_IS_INCOMPLETE), 0);
        const uint64_t frameId = bufferInfo<uint64_t>(buffer, BUFFER_INFO_FRAMEID);
        EXPECT_TRUE(followsPattern(base, 512, 512, frameId)) << "frame " << frameId;
        // GigE Vision block IDs have 16 bits; they increase modulo 65536.
        if (frame > 0) {
            EXPECT_LT(static_cast<uint16_t>(frameId - previous) - 1, 100) << previous << " then " << frameId;
        }
        previous = frameId;
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    // The buffers are queued again after use, so 20 frames over 6 buffers must have used both
    // kinds.
    EXPECT_TRUE(ownSeen);
    EXPECT_TRUE(allocatedSeen);
    EXPECT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);

    // Takes the buffers out of the queues, which the revokes below depend on: a queued buffer
    // would be refused as in use.
    ASSERT_EQ(gentl->DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* memory = nullptr;
        void* user = nullptr;
        ASSERT_EQ(gentl->DSRevokeBuffer(ds, buffers[i], &memory, &user), GC_ERR_SUCCESS) << lastError(*gentl);
        // The consumer gets its own memory back to reuse or free. For memory the producer
        // allocated the answer is a null pointer, since there is nothing for the consumer to free.
        EXPECT_EQ(memory, i < 3 ? static_cast<void*>(ownMemory[i].data()) : nullptr);
        EXPECT_EQ(user, &userTags[i]);
    }
}

// Aravis receives into the queued buffers themselves, each in turn. A
// queued buffer is Aravis's, so revoking it is refused; flushed out of the
// queues, a buffer is written into no more, even while the camera still
// sends, so its memory can be revoked and reused at once.
TEST_F(ConsumerTest, FlushedBuffersAreNoLongerWrittenWhileTheCameraSends) {
    ASSERT_EQ(set(port, "AcquisitionFrameRate", "200"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    auto announce = entry<DSAnnounceBufferFn>("DSAnnounceBuffer");
    std::vector<std::vector<unsigned char>> memory(4, std::vector<unsigned char>(payload));
    // Sized in advance so that buffers[i] and memory[i] belong together; the lookup by index below
    // relies on that.
    std::vector<BUFFER_HANDLE> buffers(memory.size());
    for (size_t i = 0; i < memory.size(); ++i) {
        ASSERT_EQ(announce(ds, memory[i].data(), payload, nullptr, &buffers[i]), GC_ERR_SUCCESS) << lastError(*gentl);
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffers[i]), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    // Collects the distinct handles. Twelve frames give four buffers three turns each, so at the
    // end the set must hold all four.
    std::set<BUFFER_HANDLE> cycled;
    for (int frame = 0; frame < 12; ++frame) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(nextBuffer(event, 10000, buffer), GC_ERR_SUCCESS) << lastError(*gentl);
        cycled.insert(buffer);
        const auto* base = bufferInfo<unsigned char*>(buffer, BUFFER_INFO_BASE);
        const size_t index = static_cast<size_t>(std::find(buffers.begin(), buffers.end(), buffer) - buffers.begin());
        ASSERT_LT(index, buffers.size());
        EXPECT_EQ(base, memory[index].data()) << "the frame is in the consumer's own memory";
        EXPECT_TRUE(followsPattern(base, 512, 512, bufferInfo<uint64_t>(buffer, BUFFER_INFO_FRAMEID)));
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(cycled.size(), buffers.size()) << "every buffer takes its turn";
    EXPECT_EQ(gentl->DSRevokeBuffer(ds, buffers[0], nullptr, nullptr), GC_ERR_RESOURCE_IN_USE);
    // The stream stops; the camera goes on sending into the queued buffers.
    ASSERT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    // From here on the buffers are out of the queues while the camera still sends, which is the
    // situation under test.
    ASSERT_EQ(gentl->DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (size_t i = 0; i < buffers.size(); ++i) {
        void* revoked = nullptr;
        ASSERT_EQ(gentl->DSRevokeBuffer(ds, buffers[i], &revoked, nullptr), GC_ERR_SUCCESS) << lastError(*gentl);
        EXPECT_EQ(revoked, memory[i].data());
        // Overwrites each buffer with a marker byte as soon as it is revoked. A frame written
        // later would replace it with the moving pattern, which differs from pixel to pixel.
        std::fill(memory[i].begin(), memory[i].end(), 0xA5);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // 10 frame times
    for (size_t i = 0; i < memory.size(); ++i) {
        // All 262144 bytes must still hold the marker; a single packet that arrived late would
        // lower the count.
        EXPECT_EQ(std::count(memory[i].begin(), memory[i].end(), 0xA5), static_cast<std::ptrdiff_t>(payload))
            << "buffer " << i << " was written into after it was flushed";
        memory[i].clear();
        memory[i].shrink_to_fit();  // freed: a late write is the sanitizer build's to see
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The camera is stopped only now, so that it was sending during both waits above.
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
}

// Hands the stream a limit of 3 frames while the camera itself runs on without one, so the stream
// has to do the counting.
TEST_F(ConsumerTest, StopsDeliveringAtTheFrameCount) {
    ASSERT_EQ(set(port, "AcquisitionFrameRate", "500"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    for (int i = 0; i < 4; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, 3), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 3; ++frame) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(nextBuffer(event, 10000, buffer), GC_ERR_SUCCESS) << lastError(*gentl);
        // Each buffer goes straight back, so four are on hand when the last wait begins. Its
        // timeout can then come from the frame count and not from a lack of buffers.
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    BUFFER_HANDLE extra = nullptr;
    EXPECT_EQ(nextBuffer(event, 100, extra), GC_ERR_TIMEOUT);  // 50 frame times: nothing beyond the count
    // The stream has already delivered its count, yet stopping it must still succeed.
    EXPECT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
}

// Aravis receives into the consumer's buffers themselves: with one buffer,
// the frames that come while it is out are lost (there is nothing to
// receive into), and the first frame after it is queued again fills it. The
// counts last across stop and start, and the interface answers them for the
// open device as well.
TEST_F(ConsumerTest, CountsFramesForTheStreamsLifetime) {
    // A rate whose packets the receiver keeps up with under the sanitizers.
    ASSERT_EQ(set(port, "AcquisitionFrameRate", "50"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    EVENT_HANDLE event = registerNewBuffer();
    // Reads one 64-bit counter of the stream. A failed query is reported here and then counts as
    // 0.
    auto info = [&](STREAM_INFO_CMD command) {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl->DSGetInfo(ds, command, &type, &value, &size), GC_ERR_SUCCESS) << lastError(*gentl);
        return value;
    };
    // Started once, outside the loop: the camera sends through both rounds and the pause between
    // them, and only the stream is stopped and started.
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    // Each round takes two frames, one before the buffer is held back and one after.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        BUFFER_HANDLE filled = nullptr;
        ASSERT_EQ(nextBuffer(event, 10000, filled), GC_ERR_SUCCESS) << lastError(*gentl);
        // The counter is not reset between rounds, so the loss in this round is measured from its
        // value here.
        const uint64_t lostBefore = info(STREAM_INFO_NUM_UNDERRUN);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // 10 frame times with the buffer out
        ASSERT_EQ(gentl->DSQueueBuffer(ds, filled), GC_ERR_SUCCESS);
        ASSERT_EQ(nextBuffer(event, 10000, filled), GC_ERR_SUCCESS) << "the next frame fills the buffer queued again";
        EXPECT_EQ(bufferInfo<size_t>(filled, BUFFER_INFO_SIZE_FILLED), payload);
        // Aravis counts them once the next frame shows the gap in frame IDs.
        EXPECT_GE(info(STREAM_INFO_NUM_UNDERRUN), lostBefore + 5);
        ASSERT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        // The buffer was taken and not queued again. This flush puts it back into the input queue,
        // without which the second round would have nothing to fill.
        ASSERT_EQ(gentl->DSFlushQueue(ds, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
    // Two rounds of two frames. A count that began again with each start would be 2 here.
    EXPECT_EQ(info(STREAM_INFO_NUM_DELIVERED), 4u);
    EXPECT_GE(info(STREAM_INFO_NUM_UNDERRUN), 2u);
    // Frames filled while the stream was stopped are not counted.
    EXPECT_EQ(info(STREAM_INFO_NUM_STARTED), 4u);
    // The same count is offered as a text feature of the data stream.
    EXPECT_EQ(get(ds, "StreamDeliveredFrames"), "4");

    // The interface is asked by device ID, so this query needs no handle of the device or the
    // stream.
    const std::string deviceId = id(gentl->IFGetDeviceID, iface);
    uint64_t delivered = 0;
    INFO_DATATYPE type = 0;
    size_t size = sizeof delivered;
    ASSERT_EQ(gentl->IFGetDeviceInfo(iface, deviceId.c_str(), DEVICE_INFO_CORVANE_STREAM_DELIVERED, &type, &delivered,
                                     &size),
              GC_ERR_SUCCESS)
        << lastError(*gentl);
    EXPECT_EQ(delivered, 4u);
    // The count lasts as long as the data stream. With the stream closed, the interface has
    // nothing to report and says so, although the device itself is still open.
    ASSERT_EQ(gentl->DSClose(ds), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl->IFGetDeviceInfo(iface, deviceId.c_str(), DEVICE_INFO_CORVANE_STREAM_DELIVERED, &type, &delivered,
                                     &size),
              GC_ERR_NOT_AVAILABLE);
}

// A transport setting written between acquisitions makes the stream anew at
// once, so the camera knows its destination before AcquisitionStart.
TEST_F(ConsumerTest, ATransportSettingTakesEffectBeforeTheNextStart) {
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
    // Queued before the packet size changes and not queued again afterwards. The frame at the end
    // can arrive only if the new stream has taken this buffer over.
    ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(get(dev, "StreamPacketSizeInUse"), "8192");  // automatic, on lo
    ASSERT_EQ(set(dev, "StreamPacketSize", "4096"), GC_ERR_SUCCESS) << lastError(*gentl);
    // Read back before any start: the value in use has to follow the setting at once, not at the
    // next acquisition.
    EXPECT_EQ(get(dev, "StreamPacketSizeInUse"), "4096");
    EVENT_HANDLE event = registerNewBuffer();
    // The library's order: the camera first, then the data stream.
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    BUFFER_HANDLE filled = nullptr;
    // One frame is enough to show that the camera sends to the new stream and that the queued
    // buffer was kept.
    EXPECT_EQ(nextBuffer(event, 10000, filled), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
}

// Two opens of one camera at the same time: one gets it, the other is told
// it is in use.
TEST_F(ConsumerTest, OnlyOneOfTwoSimultaneousOpensGetsTheDevice) {
    const std::string deviceId = id(gentl->IFGetDeviceID, iface);
    // Gives up the fixture's own hold on the camera, so that both openers compete for a free
    // device.
    ASSERT_EQ(gentl->DevClose(dev), GC_ERR_SUCCESS);
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    // Starts at a value that is neither success nor the expected error, so an open that never ran
    // cannot pass for either.
    GC_ERROR results[2] = {1, 1};
    DEV_HANDLE handles[2] = {};
    std::vector<std::thread> openers;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        openers.emplace_back([&, i] {
            {
                // Brings the threads together: each counts itself and waits until both have
                // arrived. The second finds the count at 2 and goes straight on, and the predicate
                // covers a notification sent before the other one waits. The lock ends with this
                // block, so that the opens can overlap.
                std::unique_lock<std::mutex> lock(mutex);
                ++waiting;
                ready.notify_all();
                ready.wait(lock, [&] { return waiting == 2; });
            }
            // Each thread writes only its own elements, so no lock is needed, and the joins make
            // the results visible to the test.
            results[i] = gentl->IFOpenDevice(iface, deviceId.c_str(), DEVICE_ACCESS_CONTROL, &handles[i]);
        });
    }
    for (std::thread& opener : openers) opener.join();
    const int opened = (results[0] == GC_ERR_SUCCESS) + (results[1] == GC_ERR_SUCCESS);
    EXPECT_EQ(opened, 1) << results[0] << " " << results[1];
    EXPECT_TRUE(results[0] == GC_ERR_RESOURCE_IN_USE || results[1] == GC_ERR_RESOURCE_IN_USE);
    // Which thread wins is left open, so the handle to close is found by its result.
    for (int i = 0; i < 2; ++i) {
        if (results[i] == GC_ERR_SUCCESS) {
            EXPECT_EQ(gentl->DevClose(handles[i]), GC_ERR_SUCCESS);
        }
    }
}

using EventGetInfoFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE, int32_t, INFO_DATATYPE*, void*, size_t*);
using EventGetDataInfoFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE, const void*, size_t, int32_t, INFO_DATATYPE*, void*,
                                                 size_t*);
// The first three are commands for EventGetInfo, about an event and its queue. The last two are
// for EventGetDataInfo, about the data of one event. The two sets are numbered separately, so 1
// appears in both.
constexpr int32_t eventNumInQueue = 1;
constexpr int32_t eventNumFired = 2;
constexpr int32_t eventSizeMax = 3;
constexpr int32_t eventDataId = 0;
constexpr int32_t eventDataValue = 1;

// Room for any event's data: a new buffer's 16 bytes, an error's code and text.
struct EventBytes {
    unsigned char bytes[2048] = {};
    // Goes into EventGetData as the room offered and comes back as the length of the event's data.
    size_t size = sizeof bytes;
};

// Sets the size back to the full room before each wait. Without this a second wait into the same
// EventBytes would offer only the length the first one returned. A timeout of 0 just looks whether
// an event is there.
GC_ERROR waitForEvent(Entries& gentl, EVENT_HANDLE event, uint64_t timeoutMs, EventBytes& data) {
    data.size = sizeof data.bytes;
    return gentl.EventGetData(event, data.bytes, &data.size, timeoutMs);
}

// Tries two kinds of event with both names of the kill function. The waiter has no time limit and
// nothing signals its event, so the kill is what has to end the wait.
TEST_F(ConsumerTest, EventKillEndsAWaitWithoutTimeLimit) {
    EVENT_HANDLE errors = nullptr;
    ASSERT_EQ(gentl->GCRegisterEvent(dev, EVENT_ERROR, &errors), GC_ERR_SUCCESS) << lastError(*gentl);
    const struct {
        const char* name;
        EVENT_HANDLE event;
    } kinds[] = {{"new buffer", registerNewBuffer()}, {"error", errors}};
    for (const auto& kind : kinds) {
        for (const char* kill : {"EventKill", "CorvaneEventKill"}) {
            SCOPED_TRACE(std::string(kind.name) + " " + kill);
            // Holds 1 as long as the wait goes on. It is atomic because the waiter writes it while
            // the loop below reads it.
            std::atomic<GC_ERROR> result{1};
            std::thread waiter([&] {
                EventBytes data;
                result = waitForEvent(*gentl, kind.event, GENTL_INFINITE, data);
            });
            auto killFn = entry<EventKillFn>(kill);
            // A kill ends only a wait in progress; repeat until the waiter is gone.
            while (result.load() == 1) {
                ASSERT_EQ(killFn(kind.event), GC_ERR_SUCCESS);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            waiter.join();
            // An own code lets the waiter tell a kill from a timeout or an event.
            EXPECT_EQ(result.load(), GC_ERR_ABORT);
        }
        // The loop may send another kill after the waiter has gone. That one must not end a later
        // wait, so a look at the event gets a plain timeout.
        EventBytes data;
        EXPECT_EQ(waitForEvent(*gentl, kind.event, 0, data), GC_ERR_TIMEOUT);  // a kill leaves no mark
    }
}

// Only devices signal errors; the transport layer and the interface signal
// nothing, and a device no other event type.
TEST_F(ConsumerTest, OnlyDevicesSignalErrors) {
    const struct {
        void* source;
        EVENT_TYPE type;
        GC_ERROR result;
    } cases[] = {
        {tl, EVENT_ERROR, GC_ERR_NOT_IMPLEMENTED},      {iface, EVENT_ERROR, GC_ERR_NOT_IMPLEMENTED},
        {dev, EVENT_REMOTE_DEVICE, GC_ERR_NOT_IMPLEMENTED}, {ds, EVENT_ERROR, GC_ERR_NOT_IMPLEMENTED},
        {dev, EVENT_ERROR, GC_ERR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " on " + SimCtiTest::pointerText(c.source));
        EVENT_HANDLE event = nullptr;
        EXPECT_EQ(gentl->GCRegisterEvent(c.source, c.type, &event), c.result) << lastError(*gentl);
    }
    // Takes back the registration made by the last row. The call names the device and the event
    // type, not a handle, and a second one finds nothing registered.
    EXPECT_EQ(gentl->GCUnregisterEvent(dev, EVENT_ERROR), GC_ERR_SUCCESS) << lastError(*gentl);
    EXPECT_EQ(gentl->GCUnregisterEvent(dev, EVENT_ERROR), GC_ERR_NOT_AVAILABLE);
}

// The camera killed while it streams: each error event registered on the
// device gets one event, with the code and the text of the failed frame
// wait, once the heartbeat misses the camera (about a second).
TEST_F(ConsumerTest, ALostCameraFiresOneErrorEventOnTheDevice) {
    auto eventInfo = entry<EventGetInfoFn>("EventGetInfo");
    auto dataInfo = entry<EventGetDataInfoFn>("EventGetDataInfo");
    // Reads a value of type size_t; the count of fired events is 64 bits wide and is queried by
    // itself further down.
    auto sizeInfo = [&](EVENT_HANDLE event, int32_t command) {
        size_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(eventInfo(event, command, &type, &value, &size), GC_ERR_SUCCESS) << lastError(*gentl);
        return value;
    };
    // Two registrations on the same device: one is read after the loss, the other left alone until
    // it is flushed, to show that each has a queue of its own.
    EVENT_HANDLE waited = nullptr;
    EVENT_HANDLE flushed = nullptr;
    ASSERT_EQ(gentl->GCRegisterEvent(dev, EVENT_ERROR, &waited), GC_ERR_SUCCESS) << lastError(*gentl);
    ASSERT_EQ(gentl->GCRegisterEvent(dev, EVENT_ERROR, &flushed), GC_ERR_SUCCESS);
    const size_t sizeMax = sizeInfo(waited, eventSizeMax);
    size_t asked = 0;
    // With no event waiting, a call without a buffer reports the largest size possible. Once an
    // event waits, the same call gives that event's size, as checked after the camera is killed.
    ASSERT_EQ(gentl->EventGetData(waited, nullptr, &asked, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(asked, sizeMax);

    ASSERT_EQ(set(port, "AcquisitionFrameRate", "100"), GC_ERR_SUCCESS);
    const size_t payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    for (int i = 0; i < 3; ++i) {
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(gentl->DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl->DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE frames = registerNewBuffer();
    ASSERT_EQ(gentl->DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS)
        << lastError(*gentl);
    ASSERT_EQ(gentl->GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffer = nullptr;
    // A frame has to arrive first, so that the camera is known to be streaming when it is killed.
    ASSERT_EQ(nextBuffer(frames, 3000, buffer), GC_ERR_SUCCESS) << lastError(*gentl);
    EventBytes data;
    EXPECT_EQ(waitForEvent(*gentl, waited, 0, data), GC_ERR_TIMEOUT) << "an error while the camera answers";

    camera->kill();
    // Well within this bound: the heartbeat misses the camera after a second.
    // Too small a buffer for the text: refused with the size, and the event stays.
    data.size = 8;
    ASSERT_EQ(gentl->EventGetData(waited, data.bytes, &data.size, 3000), GC_ERR_BUFFER_TOO_SMALL) << lastError(*gentl);
    EXPECT_GT(data.size, 8u);
    EXPECT_LE(data.size, sizeMax);
    ASSERT_EQ(gentl->EventGetData(waited, nullptr, &asked, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(asked, data.size);
    // Succeeds without waiting, because the refused call above left the event in the queue.
    ASSERT_EQ(waitForEvent(*gentl, waited, 0, data), GC_ERR_SUCCESS) << lastError(*gentl);
    GC_ERROR code = 0;
    // The data is a 4-byte code followed by the text and its NUL. A text of 3 characters would
    // make 4 + 3 + 1 = 8 bytes.
    std::memcpy(&code, data.bytes, sizeof code);
    EXPECT_EQ(code, GC_ERR_IO);
    const std::string text(reinterpret_cast<const char*>(data.bytes + 4));
    EXPECT_EQ(data.size, 4 + text.size() + 1);
    EXPECT_NE(text.find("is no longer reachable"), std::string::npos) << text;

    // EventGetDataInfo has to find the same code and text in the bytes already received, each with
    // its type.
    INFO_DATATYPE type = 0;
    GC_ERROR idValue = 0;
    size_t size = sizeof idValue;
    ASSERT_EQ(dataInfo(waited, data.bytes, data.size, eventDataId, &type, &idValue, &size), GC_ERR_SUCCESS)
        << lastError(*gentl);
    EXPECT_EQ(type, INFO_DATATYPE_INT32);
    EXPECT_EQ(idValue, GC_ERR_IO);
    // The whole event's size is more than enough, since the text is 4 bytes shorter.
    std::vector<char> value(data.size);
    size = value.size();
    ASSERT_EQ(dataInfo(waited, data.bytes, data.size, eventDataValue, &type, value.data(), &size), GC_ERR_SUCCESS)
        << lastError(*gentl);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(std::string(value.data()), text);
    // Data that holds no text ending in NUL is refused.
    EXPECT_EQ(dataInfo(waited, data.bytes, 4, eventDataValue, &type, value.data(), &size), GC_ERR_INVALID_PARAMETER);

    // The frame wait fails with the same text, once the frames that came
    // before the camera went are taken.
    GC_ERROR frameResult = GC_ERR_SUCCESS;
    // Three buffers were queued, one was taken above and none goes back, so at most two more
    // frames can be delivered. Five tries are therefore enough to reach the failure.
    for (int i = 0; i < 5 && frameResult == GC_ERR_SUCCESS; ++i) frameResult = nextBuffer(frames, 3000, buffer);
    EXPECT_EQ(frameResult, GC_ERR_IO);
    EXPECT_NE(lastError(*gentl).find(text), std::string::npos) << lastError(*gentl);

    // Once: nothing more on the event that took it; the other registration
    // holds its own copy until it is flushed.
    EXPECT_EQ(waitForEvent(*gentl, waited, 0, data), GC_ERR_TIMEOUT);
    EXPECT_EQ(sizeInfo(waited, eventNumInQueue), 0u);
    EXPECT_EQ(sizeInfo(flushed, eventNumInQueue), 1u);
    uint64_t fired = 0;
    size = sizeof fired;
    // Counts the events signalled, not those waiting: it is 1 here although nothing has been read
    // from this registration.
    ASSERT_EQ(eventInfo(flushed, eventNumFired, &type, &fired, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(fired, 1u);
    ASSERT_EQ(gentl->EventFlush(flushed), GC_ERR_SUCCESS);
    EXPECT_EQ(sizeInfo(flushed, eventNumInQueue), 0u);
    EXPECT_EQ(waitForEvent(*gentl, flushed, 0, data), GC_ERR_TIMEOUT);

    EXPECT_EQ(gentl->GCUnregisterEvent(dev, EVENT_ERROR), GC_ERR_SUCCESS) << lastError(*gentl);
    // The handle stops being valid with the registration, so a wait on it is refused instead of
    // timing out.
    EXPECT_EQ(waitForEvent(*gentl, waited, 0, data), GC_ERR_INVALID_HANDLE);
    // The stream must still stop cleanly without its camera. No AcquisitionStop follows, since the
    // device that would carry it out is gone.
    EXPECT_EQ(gentl->DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS) << lastError(*gentl);
}

TEST_F(ConsumerTest, MarksNamesItDoesNotServe) {
    using AnnounceBusBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, uint64_t, size_t, void*, BUFFER_HANDLE*);
    // The name can be looked up although the function does nothing here, so a consumer learns from
    // the result of the call, not from a missing entry, that it is not served.
    auto bus = entry<AnnounceBusBufferFn>("CorvaneDSAnnounceBusBuffer");
    // The next line calls through this pointer, so a failed lookup has to end the test.
    ASSERT_NE(bus, nullptr);
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(bus(ds, 0, 4096, nullptr, &buffer), GC_ERR_NOT_IMPLEMENTED);
    // The text has to name the function, so that a log shows which call was not served.
    EXPECT_NE(lastError(*gentl).find("CorvaneDSAnnounceBusBuffer is not implemented by arvcti"), std::string::npos);
    EVENT_HANDLE event = nullptr;
    EXPECT_EQ(gentl->GCRegisterEvent(dev, EVENT_REMOTE_DEVICE, &event), GC_ERR_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace ArvCtiTest
