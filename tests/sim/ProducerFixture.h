// Test access to the simulated producer: its entry points bound from the
// loaded .cti (the same file the library loads) and its control client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gentl/ProducerApi.h"
#include "platform/Platform.h"
#include "sim/SimClient.h"

namespace SimCtiTest {

// The producer's entry points, bound by name.
struct Entries {
// The entry-point list calls one of two macros for each name. A name given to the first becomes a
// typed pointer member here, and a name given to the second expands to nothing. The constructor
// expands the same list again, so the members and their bindings stay in step.
#define SIMCTI_TEST_MEMBER(name) name##Fn name = nullptr;
#define SIMCTI_TEST_SKIP(name)
    VANTIX_PRODUCER_ENTRY_POINTS(SIMCTI_TEST_MEMBER, SIMCTI_TEST_SKIP)
#undef SIMCTI_TEST_MEMBER
#undef SIMCTI_TEST_SKIP

    explicit Entries(const std::string& path) {
        std::string reason;
        module = Platform::loadLibrary(path, reason);
        // A throw here leaves the object unconstructed, so the destructor does not run and
        // freeLibrary is not called for the null module.
        if (module == nullptr) throw std::runtime_error("cannot load " + path + ": " + reason);
// The symbol looked up is the member's own name turned into a string, so the spelling in the list
// must match the export exactly.
#define SIMCTI_TEST_BIND(name) name = reinterpret_cast<name##Fn>(Platform::findSymbol(module, #name));
#define SIMCTI_TEST_SKIP(name)
        VANTIX_PRODUCER_ENTRY_POINTS(SIMCTI_TEST_BIND, SIMCTI_TEST_SKIP)
#undef SIMCTI_TEST_BIND
#undef SIMCTI_TEST_SKIP
    }
    ~Entries() { Platform::freeLibrary(module); }
    // The destructor frees the module, so a copy would free the same module twice.
    Entries(const Entries&) = delete;
    Entries& operator=(const Entries&) = delete;

    void* module = nullptr;
};

inline std::string pointerText(const void* pointer) {
    // Room for "0x", the 16 hex digits of a 64-bit pointer and the terminator, 19 characters in
    // all.
    char text[32];
    // Goes through an integer because the output of %p differs between platforms. A null pointer
    // gives "0x0".
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

// The last error of this thread as "code text".
inline std::string lastError(const Entries& gentl) {
    GC_ERROR code = 0;
    char text[1024] = {};
    // In and out value: the capacity of the text buffer goes in with the call.
    size_t size = sizeof text;
    gentl.GCGetLastError(&code, text, &size);
    return std::to_string(code) + " " + text;
}

// Waits (without a time limit other than the hang guard) for a condition.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds guard = std::chrono::seconds(60)) {
    // The steady clock keeps the deadline independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        // The deadline is looked at after the condition has failed, so the condition is evaluated
        // at least once, even with a guard of zero.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An initialised producer with fresh control state; each test starts from
// the defaults.
class ProducerTest : public ::testing::Test {
protected:
    ProducerTest() : control(SimCti::defaultPath()), gentl(SimCti::defaultPath()) {}

    void SetUp() override {
        // The order matters: the reset clears what an earlier test left, configure() then adds
        // this test's settings, and GCInitLib comes last so that it starts with them.
        control.reset();
        configure();
        ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS) << lastError(gentl);
        // Reached after a successful GCInitLib. The ASSERT above returns early on failure, and
        // since gtest still runs TearDown then, this flag keeps it from closing a library that was
        // not initialised.
        initialized = true;
    }
    void TearDown() override {
        if (initialized) {
            EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
        }
        control.reset();
    }
    // Settings for GCInitLib ("set" commands), before the producer starts.
    virtual void configure() {}

    std::string getString(void* module, const std::string& name) {
        std::vector<char> text(16384);
        size_t size = text.size();
        const GC_ERROR result = gentl.GenapiGetString(module, name.c_str(), text.data(), &size);
        // A failure comes back as text such as "error -10100", so a comparison with the expected
        // value fails and shows the code.
        if (result != GC_ERR_SUCCESS) return "error " + std::to_string(result);
        return std::string(text.data());
    }
    int64_t getInteger(void* module, const std::string& name) {
        // Stays -1 if the call fails without writing a value; the failed EXPECT is recorded as
        // well.
        int64_t value = -1;
        EXPECT_EQ(gentl.GenapiGetInteger(module, name.c_str(), &value), GC_ERR_SUCCESS) << name;
        return value;
    }

    // Declared before gentl, so the control client is constructed before the producer is loaded
    // and destroyed after it is freed.
    SimCti::Client control;
    Entries gentl;
    bool initialized = false;
};

// A producer with the whole chain open: TL, IF, DEV, PORT and DS.
class OpenStreamTest : public ProducerTest {
protected:
    void SetUp() override {
        ProducerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked before the handles are opened.
        if (HasFatalFailure()) return;
        ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
        // Each step takes the first ID its parent offers and opens the child with it, so every
        // handle below depends on the one before it.
        ASSERT_EQ(gentl.TLOpenInterface(tl, id(gentl.TLGetInterfaceID, tl).c_str(), &iface), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.IFOpenDevice(iface, id(gentl.IFGetDeviceID, iface).c_str(), DEVICE_ACCESS_CONTROL, &dev),
                  GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevGetPort(dev, &port), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevOpenDataStream(dev, id(gentl.DevGetDataStreamID, dev).c_str(), &ds), GC_ERR_SUCCESS);
        // The size that announce() gives each buffer, read from the open stream.
        payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    }

    // Works for every ID call with the shape (parent, index, buffer, size). The first call asks
    // for the length, the second fetches the text. The length includes the terminator, so a
    // 5-character ID reports 6 and is cut back to 5.
    template <typename Query>
    static std::string id(Query query, void* parent) {
        size_t size = 0;
        EXPECT_EQ(query(parent, 0, nullptr, &size), GC_ERR_SUCCESS);
        std::string text(size, '\0');
        EXPECT_EQ(query(parent, 0, text.data(), &size), GC_ERR_SUCCESS);
        text.resize(size > 0 ? size - 1 : 0);
        return text;
    }

    // Announces and queues `count` buffers of the payload size.
    std::vector<BUFFER_HANDLE> announce(size_t count) {
        std::vector<BUFFER_HANDLE> buffers(count);
        for (BUFFER_HANDLE& buffer : buffers) {
            // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a
            // function that returns a value. After a failure the list is still returned in full
            // length.
            EXPECT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
            EXPECT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
        }
        return buffers;
    }

    EVENT_HANDLE registerNewBuffer() {
        EVENT_HANDLE event = nullptr;
        EXPECT_EQ(gentl.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
        return event;
    }

    // One new-buffer event through CorvaneEventsGetData: {buffer, user pointer}.
    GC_ERROR waitForBuffer(EVENT_HANDLE event, const uint64_t* timeout, BUFFER_HANDLE* buffer,
                           void** userPointer = nullptr) {
        // The event data is two 8-byte values, the buffer handle first and the user pointer at
        // offset 8.
        unsigned char data[16] = {};
        size_t size = sizeof data;
        S_CORVANE_EVENT_GET_DATA_ENTRY entry{event, data, &size, 0, 0};
        const GC_ERROR result = gentl.CorvaneEventsGetData(&entry, 1, timeout);
        // Success with nothing received leaves *buffer untouched, so a caller that needs to tell
        // the two apart must set it beforehand.
        if (result == GC_ERR_SUCCESS && entry.received != 0) {
            EXPECT_EQ(size, 16u);
            std::memcpy(buffer, data, 8);
            if (userPointer != nullptr) std::memcpy(userPointer, data + 8, 8);
        }
        return result;
    }

    void* bufferBase(BUFFER_HANDLE buffer) {
        void* base = nullptr;
        INFO_DATATYPE type = 0;
        size_t size = sizeof base;
        // The information asked for is itself a pointer, so the call gets the address of base and
        // the size of a pointer.
        EXPECT_EQ(gentl.DSGetBufferInfo(ds, buffer, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_PTR);
        return base;
    }

    // The camera is started before the stream, and stop() goes the other way round. An ASSERT that
    // fails here ends start() but not the calling test.
    void start() {
        ASSERT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    }
    void stop() {
        // With EXPECT the camera is told to stop even when stopping the stream failed.
        EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
    }

    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE dev = nullptr;
    PORT_HANDLE port = nullptr;
    DS_HANDLE ds = nullptr;
    size_t payload = 0;
};

// A named object, because waitForBuffer takes its timeout by address.
inline const uint64_t infinite = GENTL_INFINITE;
// Hang guard for waits that must succeed.
inline const uint64_t hangGuardMs = 60000;

}  // namespace SimCtiTest
