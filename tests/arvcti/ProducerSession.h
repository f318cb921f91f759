// arvcti.cti loaded the way the library loads it, initialised, with the
// whole chain open on the fake camera at 127.0.0.1 (ARVCTI_DEVICE): the
// transport layer, the GigE Vision interface, the device, its port and its
// data stream.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tests/arvcti/FakeCamera.h"
#include "tests/arvcti/PrivateNetwork.h"
#include "tests/sim/ProducerFixture.h"

namespace ArvCtiTest {

using SimCtiTest::Entries;
using SimCtiTest::lastError;

// Brings up a complete GenTL session against a fake camera for each test and takes it down
// afterwards. SetUp opens each module with the handle of the one before it, so tl, iface, dev,
// port and ds are filled in that order, and those behind the first failed step stay null. The
// helper methods reach the producer through the entry table in gentl, which exists only between
// SetUp and TearDown.
inline std::string producerPath() { return Platform::executableDirectory() + "/arvcti.cti"; }

// The entry points the library binds but never calls, with their signatures.
using DSAnnounceBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, void*, size_t, void*, BUFFER_HANDLE*);
using GenapiSetFloatFn = GC_ERROR(GENTL_CALL*)(void*, const char*, double);
using GenapiGetFloatFn = GC_ERROR(GENTL_CALL*)(void*, const char*, double*);
using GenapiSetIntegerFn = GC_ERROR(GENTL_CALL*)(void*, const char*, int64_t);

// Public members: the tables of cases reach them from outside the fixture.
class ProducerSession : public ::testing::Test {
public:
    void SetUp() override {
        // A skip or failure inside the macro returns from SetUp, so neither the camera process nor
        // the producer is started; TearDown still runs and finds both pointers null.
        ARVCTI_REQUIRE_PRIVATE_NETWORK();
        camera = std::make_unique<FakeCameraProcess>();
        // Failures recorded while the camera was being built do not leave SetUp by themselves.
        if (HasFailure()) return;
        Platform::setEnvironmentVariable("ARVCTI_DEVICE", cameraAddress);
        gentl = std::make_unique<Entries>(producerPath());
        ASSERT_EQ(gentl->GCInitLib(), GC_ERR_SUCCESS) << lastError(*gentl);
        // From here on a GCCloseLib is owed, even if a later open step fails; before this point
        // TearDown must not make the call.
        initialized = true;
        ASSERT_EQ(gentl->TLOpen(&tl), GC_ERR_SUCCESS) << lastError(*gentl);
        ASSERT_EQ(gentl->TLUpdateInterfaceList(tl, nullptr, 1000), GC_ERR_SUCCESS) << lastError(*gentl);
        // Interface IDs can be asked for only after the list update above; id takes index 0, so
        // the first interface is opened.
        ASSERT_EQ(gentl->TLOpenInterface(tl, id(gentl->TLGetInterfaceID, tl).c_str(), &iface), GC_ERR_SUCCESS)
            << lastError(*gentl);
        ASSERT_EQ(gentl->IFUpdateDeviceList(iface, nullptr, 1000), GC_ERR_SUCCESS) << lastError(*gentl);
        ASSERT_EQ(gentl->IFOpenDevice(iface, id(gentl->IFGetDeviceID, iface).c_str(), DEVICE_ACCESS_CONTROL, &dev),
                  GC_ERR_SUCCESS)
            << lastError(*gentl);
        ASSERT_EQ(gentl->DevGetPort(dev, &port), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl->DevOpenDataStream(dev, id(gentl->DevGetDataStreamID, dev).c_str(), &ds), GC_ERR_SUCCESS);
    }

    void TearDown() override {
        if (gentl != nullptr && initialized) {
            // The handles are not closed singly but left to GCCloseLib. It runs while the camera
            // process still exists, and as an EXPECT, so that a failure does not skip the releases
            // below.
            EXPECT_EQ(gentl->GCCloseLib(), GC_ERR_SUCCESS) << lastError(*gentl);
        }
        gentl.reset();
        camera.reset();
        Platform::setEnvironmentVariable("ARVCTI_DEVICE", nullptr);
    }

    // An ID through the three-call size protocol.
    template <typename Query>
    std::string id(Query query, void* parent) {
        size_t size = 0;
        EXPECT_EQ(query(parent, 0, nullptr, &size), GC_ERR_SUCCESS) << lastError(*gentl);
        std::string text(size, '\0');
        EXPECT_EQ(query(parent, 0, text.data(), &size), GC_ERR_SUCCESS) << lastError(*gentl);
        // The reported size counts the terminating zero: a four-character ID gives 5 and is cut to
        // 4. The guard keeps size 0 from wrapping below zero.
        text.resize(size > 0 ? size - 1 : 0);
        return text;
    }

    template <typename T>
    T entry(const char* name) {
        // Nothing checks this cast, so T must match the entry point's signature and calling
        // convention exactly.
        return reinterpret_cast<T>(Platform::findSymbol(gentl->module, name));
    }

    // A feature's text, or "error <code>".
    std::string get(void* module, const std::string& name) {
        std::vector<char> text(16384);
        size_t size = text.size();
        const GC_ERROR result = gentl->GenapiGetString(module, name.c_str(), text.data(), &size);
        if (result != GC_ERR_SUCCESS) return "error " + std::to_string(result);
        return text.data();
    }
    GC_ERROR set(void* module, const std::string& name, const std::string& value) {
        return gentl->GenapiSetString(module, name.c_str(), value.c_str());
    }
    int64_t getInteger(void* module, const std::string& name) {
        int64_t value = -1;
        EXPECT_EQ(gentl->GenapiGetInteger(module, name.c_str(), &value), GC_ERR_SUCCESS) << name << lastError(*gentl);
        return value;
    }

    template <typename T>
    T bufferInfo(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
        T value{};
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl->DSGetBufferInfo(ds, buffer, command, &type, &value, &size), GC_ERR_SUCCESS)
            << command << " " << lastError(*gentl);
        // Catches a T narrower or wider than the value behind the command.
        EXPECT_EQ(size, sizeof value);
        return value;
    }

    EVENT_HANDLE registerNewBuffer() {
        EVENT_HANDLE event = nullptr;
        EXPECT_EQ(gentl->GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS) << lastError(*gentl);
        return event;
    }

    // One new-buffer event: the buffer handle, or null with the result.
    GC_ERROR nextBuffer(EVENT_HANDLE event, uint64_t timeoutMs, BUFFER_HANDLE& buffer) {
        // Room for two 8-byte pointers, of which only the first, the buffer handle, is copied out.
        unsigned char data[16] = {};
        size_t size = sizeof data;
        S_CORVANE_EVENT_GET_DATA_ENTRY wanted{event, data, &size, 0, 0};
        buffer = nullptr;
        const GC_ERROR result = gentl->CorvaneEventsGetData(&wanted, 1, &timeoutMs);
        // A call can succeed without the entry being marked as received; buffer then stays null,
        // so callers have to look at both.
        if (result == GC_ERR_SUCCESS && wanted.received != 0) std::memcpy(&buffer, data, sizeof buffer);
        return result;
    }

    std::unique_ptr<FakeCameraProcess> camera;
    std::unique_ptr<Entries> gentl;
    bool initialized = false;
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE dev = nullptr;
    PORT_HANDLE port = nullptr;
    DS_HANDLE ds = nullptr;
};

}  // namespace ArvCtiTest
