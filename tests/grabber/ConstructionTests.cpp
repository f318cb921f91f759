// Opening and closing the acquisition path: which prefix each index opens,
// what a failure at any step leaves behind, and teardown that never throws.
#include <gtest/gtest.h>

#include "tests/grabber/GrabberFixture.h"

using namespace Corvane;
using TestSupport::entryPoints;
using TestSupport::only;
using Names = std::vector<std::string>;

namespace {

// Used in two ways: as the filter that picks the closes out of a call log, where order does not
// matter, and as the expected closes of a whole path, where it does. Keep it newest first.
const Names closeCalls = {"DSClose", "DevClose", "IFClose", "TLClose"};

// The inherited TearDown destroys the grabber and expects no open handle at the producer, so a
// test here also checks for leaks without saying so.
class Construction : public TestSupport::GrabberFixture {};

// A negative index ends the path at its level, whatever the indexes after it hold.
struct PrefixCase {
    const char* name;
    int32_t interfaceIndex, deviceIndex, dataStreamIndex;
    DEVICE_ACCESS_FLAGS flags;
    // Compared with the unfiltered log, so an additional producer call during construction fails
    // the case.
    Names opened;  // producer calls of the construction
    Names closed;  // producer closes of the destruction
};

class OpenedPrefix : public Construction, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(OpenedPrefix, OpensExactlyThePrefixAndClosesItNewestFirst) {
    const PrefixCase& c = GetParam();
    // This first use of sim() creates the session; whatever its setup logged is dropped, so the
    // comparison below sees the construction alone.
    sim().resetCallLog();
    build(c.interfaceIndex, c.deviceIndex, c.dataStreamIndex, c.flags);
    EXPECT_EQ(entryPoints(sim().callLog()), c.opened);

    // impl() makes a new peer on each call, but its members refer to the grabber's own fields, so
    // each check reads the current state.
    EXPECT_EQ(impl().ifh != nullptr, c.interfaceIndex >= 0);
    EXPECT_EQ(impl().devh != nullptr, c.interfaceIndex >= 0 && c.deviceIndex >= 0);
    EXPECT_EQ(impl().remotePort != nullptr, impl().devh != nullptr);
    EXPECT_EQ(impl().dsh != nullptr, impl().devh != nullptr && c.dataStreamIndex >= 0);
    // A read-only device still gets its data stream, but nothing is registered on it; slot 0 is
    // the one that NewBufferData uses.
    EXPECT_EQ(impl().eventHandles[0] != nullptr, impl().dsh != nullptr && c.flags != DEVICE_ACCESS_READONLY);
    EXPECT_TRUE(impl().buffers.empty());

    // A second reset separates the calls of the destruction from those of the construction. The
    // result is filtered, since teardown may make calls other than closes.
    sim().resetCallLog();
    destroy();
    EXPECT_EQ(entryPoints(only(sim().callLog(), closeCalls)), c.closed);
}

// The calls each level adds, in the order they are logged. The NoDevice case, for example, expects
// tlSteps and ifSteps joined: five calls from TLOpen to IFUpdateDeviceList, and nothing of the
// device.
const Names tlSteps = {"TLOpen", "TLUpdateInterfaceList"};
const Names ifSteps = {"TLGetInterfaceID", "TLOpenInterface", "IFUpdateDeviceList"};
// The remote port is fetched as part of the device level, which is why a grabber without a data
// stream still has one.
const Names devSteps = {"IFGetDeviceID", "IFOpenDevice", "DevGetPort"};
const Names dsSteps = {"DevGetDataStreamID", "DevOpenDataStream", "DSFlushQueue"};

Names join(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The first two rows leave the later indexes at 0, a valid index, and so show that nothing past
// the first negative one is opened.
INSTANTIATE_TEST_SUITE_P(
    Indexes, OpenedPrefix,
    ::testing::Values(
        PrefixCase{"NoInterface", -1, 0, 0, DEVICE_ACCESS_CONTROL, tlSteps, {"TLClose"}},
        PrefixCase{"NoDevice", 0, -1, 0, DEVICE_ACCESS_CONTROL, join({tlSteps, ifSteps}), {"IFClose", "TLClose"}},
        PrefixCase{"NoDataStream", 0, 0, -1, DEVICE_ACCESS_CONTROL, join({tlSteps, ifSteps, devSteps}),
                   {"DevClose", "IFClose", "TLClose"}},
        PrefixCase{"WholePath", 0, 0, 0, DEVICE_ACCESS_CONTROL,
                   join({tlSteps, ifSteps, devSteps, dsSteps, {"GCRegisterEvent"}}), closeCalls},
        PrefixCase{"ReadOnlyRegistersNoEvent", 0, 0, 0, DEVICE_ACCESS_READONLY,
                   join({tlSteps, ifSteps, devSteps, dsSteps}), closeCalls}),
    [](const auto& test) { return std::string(test.param.name); });

// A case fails either by an injected producer error with all indexes at 0, or by an index of 7
// with an empty fault. The two kinds expect different error codes and texts.
struct FailureCase {
    const char* name;
    std::string fault;  // the injected failure, or an index beyond the list
    int32_t interfaceIndex, deviceIndex, dataStreamIndex;
    // A step that fails to open its handle adds no close of its own; a later step on the same
    // level does.
    Names closed;
};

class FailedConstruction : public Construction, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedConstruction, ReleasesEverythingNewestFirstAndRethrowsTheProducersError) {
    const FailureCase& c = GetParam();
    // With an empty fault the producer stays healthy, and the construction has to fail over the
    // index alone.
    if (!c.fault.empty()) sim().command(c.fault);
    sim().resetCallLog();
    try {
        build(c.interfaceIndex, c.deviceIndex, c.dataStreamIndex);
        // FAIL returns from the test, so the close checks further down run just for a construction
        // that threw.
        FAIL() << "construction succeeded";
    } catch (const gentl_error& e) {
        if (!c.fault.empty()) {
            // The producer's code and text have to come through the closes made on the way out:
            // the fault "fail TLOpen 1 -1010 injected" must arrive as GC_ERR_IO with -1010 and
            // "injected" in its message.
            EXPECT_EQ(e.code, GC_ERR_IO);
            EXPECT_EQ(std::string(e.what()), "GenTL error -1010, injected");
        } else {
            EXPECT_EQ(e.code, GC_ERR_INVALID_INDEX);
            EXPECT_NE(std::string(e.what()).find("beyond"), std::string::npos) << e.what();
        }
    }
    // Taken once, so that the comparison and the message printed on failure show the same calls.
    const auto calls = sim().callLog();
    EXPECT_EQ(entryPoints(only(calls, closeCalls)), c.closed) << ::testing::PrintToString(calls);
    // The throw left grabber_ empty, so no destructor will clean up later: the construction must
    // have released everything by now.
    EXPECT_EQ(sim().counts().openHandles, 0);
}

// The entry point serves as the case name too, and only its pointer is kept, so pass a string
// literal. Google Test accepts letters, digits and underscores in such names.
FailureCase injected(const char* entry, Names closed) {
    return {entry, std::string("fail ") + entry + " 1 -1010 injected", 0, 0, 0, std::move(closed)};
}

// Neighbouring rows show where a level begins to need its close: a failed IFOpenDevice closes the
// interface and the library, while a failed DevGetPort, one step later, closes the device first.
INSTANTIATE_TEST_SUITE_P(
    EachStep, FailedConstruction,
    ::testing::Values(injected("TLOpen", {}), injected("TLUpdateInterfaceList", {"TLClose"}),
                      injected("TLGetInterfaceID", {"TLClose"}), injected("TLOpenInterface", {"TLClose"}),
                      injected("IFUpdateDeviceList", {"IFClose", "TLClose"}),
                      injected("IFGetDeviceID", {"IFClose", "TLClose"}),
                      injected("IFOpenDevice", {"IFClose", "TLClose"}),
                      injected("DevGetPort", {"DevClose", "IFClose", "TLClose"}),
                      injected("DevGetDataStreamID", {"DevClose", "IFClose", "TLClose"}),
                      injected("DevOpenDataStream", {"DevClose", "IFClose", "TLClose"}),
                      injected("DSFlushQueue", closeCalls), injected("GCRegisterEvent", closeCalls),
                      FailureCase{"InterfaceBeyondList", "", 7, 0, 0, {"TLClose"}},
                      FailureCase{"DeviceBeyondList", "", 0, 7, 0, {"IFClose", "TLClose"}},
                      FailureCase{"DataStreamBeyondList", "", 0, 0, 7, {"DevClose", "IFClose", "TLClose"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The session is made on first use and not in the fixture's constructor, so this override is in
// effect when the settings are read.
class WithoutRemoteDevice : public Construction {
    TestSupport::Settings settings() const override { return {{"SIMCTI_REMOTE_DEVICE", "0"}}; }
};

TEST_F(WithoutRemoteDevice, FailsWhenRequiredAndGoesOnWithoutPortOtherwise) {
    // The throw leaves the session usable; the second build below runs on the same one.
    EXPECT_THROW(build(0, 0, 0, DEVICE_ACCESS_CONTROL, true), gentl_error);
    EXPECT_EQ(sim().counts().openHandles, 0);

    build(0, 0, 0, DEVICE_ACCESS_CONTROL, false);
    // Only the port is absent: the stream is opened and the event registered as usual.
    EXPECT_EQ(impl().remotePort, nullptr);
    EXPECT_NE(impl().dsh, nullptr);
    EXPECT_NE(impl().eventHandles[0], nullptr);
    // Camera features then fail at the producer.
    EXPECT_THROW(grabber().getFeatureString<ModuleKind::RemoteDevice>("ExposureTime"), gentl_error);
}

TEST_F(Construction, DeviceOpenWithOtherFlagsInTheSameGenTLIsRefusedAndReleased) {
    build();
    try {
        // Built directly and not through build(), which would replace the first grabber and close
        // the very device that has to stay open.
        TestSupport::OnDemandGrabber second(gentl(), 0, 0, 0, DEVICE_ACCESS_READONLY, true);
        FAIL() << "a second grabber opened the device with other flags";
    } catch (const gentl_error& e) {
        EXPECT_EQ(e.code, GC_ERR_RESOURCE_IN_USE);
    }
    // The first grabber's path is untouched: its handles still work.
    EXPECT_GT(impl().payloadSize(), 0);
}

TEST_F(Construction, CloseAllSwallowsEachStepsFailureAndGoesOn) {
    build();
    grabber().start(GENTL_INFINITE, true);
    grabber().stop();
    grabber().start(GENTL_INFINITE, true);
    // Two separate steps are made to fail, so the test shows that closeAll goes on after each of
    // them and not just after the first.
    sim().command("fail GenapiExecuteCommand:AcquisitionStop 1 -10100 refused");
    sim().command("fail DSClose 1 -1006 lost");
    sim().resetCallLog();
    EXPECT_NO_THROW(grabber().closeAll());

    // The camera stop and the stream close failed; everything after them ran.
    EXPECT_TRUE(impl().remoteDeviceStarted);
    // A failed step leaves its state set, which is what lets a later teardown try it again; the
    // steps that succeeded have cleared their handles.
    EXPECT_NE(impl().remotePort, nullptr);
    EXPECT_NE(impl().dsh, nullptr);
    EXPECT_EQ(impl().devh, nullptr);
    EXPECT_EQ(impl().ifh, nullptr);
    EXPECT_EQ(impl().tlh, nullptr);
    EXPECT_EQ(entryPoints(only(sim().callLog(), closeCalls)), (Names{"DSClose", "DevClose", "IFClose", "TLClose"}));

    // The teardown after it retries only what is still set, and still does not throw.
    sim().resetCallLog();
    EXPECT_NO_THROW(grabber().closeAll());
    // These handles are null by now, so closing them again would be a second close of the same
    // handle.
    EXPECT_EQ(only(sim().callLog(), {"DevClose", "IFClose", "TLClose"}).size(), 0u);
    // The stop command is sent once more because remoteDeviceStarted was still true.
    EXPECT_EQ(sim().callLog("GenapiExecuteCommand").size(), 1u);
}

TEST_F(Construction, EnableEventRegistersOnceAndClosesItsScopeOnFailure) {
    build(0, 0, 0, DEVICE_ACCESS_READONLY);  // registers nothing itself
    sim().command("fail GCRegisterEvent 1 -1010 injected");
    EXPECT_THROW(impl().enableEvent<NewBufferData>(), gentl_error);
    // Depth 0 after the throw means the configuration scope was left on the error path too;
    // neither the handle nor the sequencer's entry may remain half set.
    EXPECT_EQ(impl().sequencer.configurationDepth(), 0u);
    EXPECT_EQ(impl().eventHandles[0], nullptr);
    EXPECT_EQ(impl().sequencer.registeredEvent(0), nullptr);

    impl().enableEvent<NewBufferData>();
    EXPECT_NE(impl().eventHandles[0], nullptr);
    // The grabber and the sequencer must hold the same handle for the kind.
    EXPECT_EQ(impl().sequencer.registeredEvent(0), impl().eventHandles[0]);
    sim().resetCallLog();
    // The kind is already registered, so this call has to return without reaching the producer and
    // with its scope closed again.
    impl().enableEvent<NewBufferData>();
    EXPECT_TRUE(sim().callLog("GCRegisterEvent").empty());
    EXPECT_EQ(impl().sequencer.configurationDepth(), 0u);
}

TEST_F(Construction, DefaultCallbacksOnlyLeaveAWarning) {
    build();
    // Drops what the construction traced, so the whole trace text can be compared below.
    sim().command("traces reset");
    grabber().onNewBufferEvent(NewBufferData{});
    grabber().onIoControlEvent(IoControlData{});
    grabber().onCycleControlEvent(CycleControlData{});
    grabber().onDataStreamEvent(DataStreamData{});
    grabber().onCxpInterfaceEvent(CxpInterfaceData{});
    grabber().onDeviceErrorEvent(DeviceErrorData{});
    grabber().onCxpDeviceEvent(CxpDeviceData{});
    grabber().onRemoteDeviceEvent(RemoteDeviceData{});
    // Unlike the event callbacks, this one has a result, and the default must return 2 besides
    // leaving its trace.
    EXPECT_EQ(grabber().onScriptUiCallback(0, "", nullptr), 2);
    const std::string expected =
        "W onNewBufferEvent default implementation\n"
        "W onIoControlEvent default implementation\n"
        "W onCycleControlEvent default implementation\n"
        "W onDataStreamEvent default implementation\n"
        "W onCxpInterfaceEvent default implementation\n"
        "W onDeviceErrorEvent default implementation\n"
        "W onCxpDeviceEvent default implementation\n"
        "W onRemoteDeviceEvent default implementation\n"
        "W onScriptUiCallback default implementation\n";
    // Compares the complete text, so the order of the lines matters and an extra or repeated trace
    // fails as well.
    EXPECT_EQ(sim().command("traces"), expected);
}

TEST_F(Construction, PopAfterTeardownFindsNoRegistration) {
    build();
    grabber().closeAll();
    try {
        // The grabber object outlives its closed path. The refusal has to be a client_error, not
        // an error from the producer.
        grabber().pop(0);
        FAIL() << "pop succeeded after teardown";
    } catch (const client_error& e) {
        EXPECT_STREQ(e.what(), "Grabber has no registered event for this filter");
    }
}

}  // namespace
