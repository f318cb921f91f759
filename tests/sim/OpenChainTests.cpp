// The open chain: handles, their checks, IDs and the call log of each step.
#include <filesystem>
#include <thread>

#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

using OpenChain = OpenStreamTest;

TEST_F(OpenChain, LogsEachStepWithHandleLabels) {
    // The fixture has made these calls before the test body runs. Each ID takes two, a size query
    // with a null buffer and then the read. The sizes count the terminator: "SimCtiInterface0" has
    // 16 characters, hence 17, and "SimCtiDevice0" has 13, hence 14. A change in the fixture's
    // order of opening changes this list.
    const std::vector<std::string> expected = {
        "TLOpen -> TL1 = 0",
        "TLGetInterfaceID TL1 index=0 buffer=null -> size=17 = 0",
        "TLGetInterfaceID TL1 index=0 = 0",
        "TLOpenInterface TL1 \"SimCtiInterface0\" -> IF1 = 0",
        "IFGetDeviceID IF1 index=0 buffer=null -> size=14 = 0",
        "IFGetDeviceID IF1 index=0 = 0",
        "IFOpenDevice IF1 \"SimCtiDevice0\" flags=3 -> DEV1 = 0",
        "DevGetPort DEV1 -> PORT1 = 0",
        "DevGetDataStreamID DEV1 index=0 buffer=null -> size=14 = 0",
        "DevGetDataStreamID DEV1 index=0 = 0",
        "DevOpenDataStream DEV1 \"SimCtiStream0\" -> DS1 = 0",
        "GenapiGetInteger DS1 \"PayloadSize\" = 0",
    };
    std::vector<std::string> log = control.callLog();
    // front() on an empty vector is undefined, so the size is asserted first.
    ASSERT_GE(log.size(), 1u);
    ASSERT_EQ(log.front(), "GCInitLib = 0");
    log.erase(log.begin());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(control.command("label " + pointerText(ds)), "DS1");
    // The four are the system, interface, device and stream. The port has a label in the log but
    // is not counted as an open handle.
    EXPECT_EQ(control.counts().openHandles, 4);
}

TEST_F(OpenChain, ClosedAndForeignHandlesAreRefusedEverywhere) {
    int foreign = 0;
    void* stranger = &foreign;
    // Closing the stream first makes ds a handle that was once valid. The device, interface and
    // port stay open, so the table can also pass them to functions of the wrong kind.
    ASSERT_EQ(gentl.DSClose(ds), GC_ERR_SUCCESS);
    struct Case {
        const char* what;
        std::function<GC_ERROR()> call;
    };
    IF_HANDLE parentIf = nullptr;
    DEV_HANDLE parentDev = nullptr;
    uint32_t count = 0;
    // The lambdas capture by reference and run in the loop below, so the variables they write to
    // must outlive the table. Three sorts of bad handle are covered: closed, never issued
    // (including null), and open but of another kind.
    const std::vector<Case> cases = {
        {"DSGetParentDev on a closed stream", [&] { return gentl.DSGetParentDev(ds, &parentDev); }},
        {"DSClose twice", [&] { return gentl.DSClose(ds); }},
        {"DSQueueBuffer on a closed stream", [&] { return gentl.DSQueueBuffer(ds, stranger); }},
        {"DevGetParentIF on a foreign handle", [&] { return gentl.DevGetParentIF(stranger, &parentIf); }},
        {"DevClose on a stream handle", [&] { return gentl.DevClose(ds); }},
        {"IFClose on a device handle", [&] { return gentl.IFClose(dev); }},
        {"TLClose on null", [&] { return gentl.TLClose(nullptr); }},
        {"TLGetNumInterfaces on an interface", [&] { return gentl.TLGetNumInterfaces(iface, &count); }},
        {"GCRegisterEvent on a port", [&] {
             EVENT_HANDLE event = nullptr;
             return gentl.GCRegisterEvent(port, EVENT_NEW_BUFFER, &event);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), GC_ERR_INVALID_HANDLE) << c.what;
        // The first six characters are the error code and the space after it; the text behind them
        // is left open.
        EXPECT_EQ(lastError(gentl).substr(0, 6), "-1006 ") << c.what;
    }
    // The device and its interface must have survived the attempts to close them through the wrong
    // functions.
    EXPECT_EQ(gentl.DevGetParentIF(dev, &parentIf), GC_ERR_SUCCESS);
    EXPECT_EQ(parentIf, iface);
}

TEST_F(OpenChain, ClosingAParentClosesItsChildren) {
    // Closing the interface takes the device and the stream with it, so the count falls from four
    // to one, the system handle.
    ASSERT_EQ(gentl.IFClose(iface), GC_ERR_SUCCESS);
    IF_HANDLE parentIf = nullptr;
    DEV_HANDLE parentDev = nullptr;
    EXPECT_EQ(gentl.DevGetParentIF(dev, &parentIf), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl.DSGetParentDev(ds, &parentDev), GC_ERR_INVALID_HANDLE);
    // The port goes with its device, but as a feature call it reports this as GC_ERR_GENAPI.
    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_GENAPI);
    EXPECT_EQ(control.counts().openHandles, 1);
    ASSERT_EQ(gentl.TLClose(tl), GC_ERR_SUCCESS);
    EXPECT_EQ(control.counts().openHandles, 0);
}

TEST_F(OpenChain, EveryOpenIssuesANewHandle) {
    TL_HANDLE second = nullptr;
    // Opening again while the first handle is in use gives a second, independent handle. Closing
    // it later leaves the fixture's own chain open.
    ASSERT_EQ(gentl.TLOpen(&second), GC_ERR_SUCCESS);
    EXPECT_NE(second, tl);
    DS_HANDLE secondStream = nullptr;
    ASSERT_EQ(gentl.DevOpenDataStream(dev, "SimCtiStream0", &secondStream), GC_ERR_SUCCESS);
    EXPECT_NE(secondStream, ds);
    // Labels count up for each kind of handle, so the second stream is DS2 although it has the
    // same ID as DS1.
    EXPECT_EQ(control.callLog("DevOpenDataStream").back(), "DevOpenDataStream DEV1 \"SimCtiStream0\" -> DS2 = 0");
    ASSERT_EQ(gentl.TLClose(second), GC_ERR_SUCCESS);
    // A closed handle stays closed: a later open never reuses its value.
    TL_HANDLE third = nullptr;
    ASSERT_EQ(gentl.TLOpen(&third), GC_ERR_SUCCESS);
    EXPECT_NE(third, second);
    EXPECT_EQ(gentl.TLClose(second), GC_ERR_INVALID_HANDLE);
}

TEST_F(OpenChain, WrongIdsAndIndexesAreRefused) {
    IF_HANDLE otherIf = nullptr;
    DEV_HANDLE otherDev = nullptr;
    DS_HANDLE otherDs = nullptr;
    char text[64];
    size_t size = sizeof text;
    EXPECT_EQ(gentl.TLOpenInterface(tl, "NoSuchInterface", &otherIf), GC_ERR_INVALID_ID);
    EXPECT_EQ(gentl.IFOpenDevice(iface, "NoSuchDevice", DEVICE_ACCESS_CONTROL, &otherDev), GC_ERR_INVALID_ID);
    // The device ID is right here, so the refusal is about the access flags: 17 is an invalid
    // parameter, not an invalid ID.
    EXPECT_EQ(gentl.IFOpenDevice(iface, "SimCtiDevice0", 17, &otherDev), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl.DevOpenDataStream(dev, "NoSuchStream", &otherDs), GC_ERR_INVALID_ID);
    // A null ID is a bad argument, while an ID that matches nothing is GC_ERR_INVALID_ID.
    EXPECT_EQ(gentl.DevOpenDataStream(dev, nullptr, &otherDs), GC_ERR_INVALID_PARAMETER);
    // There is one interface, at index 0, so index 1 is the first one past the end.
    EXPECT_EQ(gentl.TLGetInterfaceID(tl, 1, text, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(gentl.IFGetDeviceID(iface, 1, text, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(gentl.DevGetDataStreamID(dev, 7, text, &size), GC_ERR_INVALID_INDEX);
    EXPECT_NE(lastError(gentl).find("data stream index 7"), std::string::npos) << lastError(gentl);
}

TEST_F(OpenChain, StringQueriesReportTheSizeTheyNeed) {
    char small[4] = {'x', 'x', 'x', 'x'};
    size_t size = sizeof small;
    EXPECT_EQ(gentl.IFGetDeviceID(iface, 0, small, &size), GC_ERR_BUFFER_TOO_SMALL);
    // A failed read still reports the size needed, terminator included, so the caller can retry
    // without a separate query.
    EXPECT_EQ(size, 14u);
    // Exactly the reported size must be enough; this catches a terminator that is counted twice or
    // not at all.
    char exact[14];
    size = sizeof exact;
    ASSERT_EQ(gentl.IFGetDeviceID(iface, 0, exact, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(exact, "SimCtiDevice0");
    EXPECT_EQ(gentl.IFGetDeviceID(iface, 0, exact, nullptr), GC_ERR_INVALID_PARAMETER);
}

TEST_F(OpenChain, UpdatingAListReportsAChangeOnlyTheFirstTime) {
    // The start value is neither 0 nor 1, so a call that succeeds without writing the flag is
    // noticed.
    bool8_t changed = 7;
    ASSERT_EQ(gentl.TLUpdateInterfaceList(tl, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(gentl.TLUpdateInterfaceList(tl, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    // Each list keeps its own record of the first update: the interface still reports a change
    // after the system has stopped doing so.
    ASSERT_EQ(gentl.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    // GENTL_INFINITE is logged as a plain number, the largest 64-bit unsigned value.
    EXPECT_EQ(control.callLog("TLUpdateInterfaceList").front(),
              "TLUpdateInterfaceList TL1 timeout=18446744073709551615 -> changed=1 = 0");
}

TEST_F(OpenChain, LastErrorIsKeptPerThread) {
    IF_HANDLE unused = nullptr;
    ASSERT_EQ(gentl.TLOpenInterface(tl, "NoSuchInterface", &unused), GC_ERR_INVALID_ID);
    std::string other;
    // The thread makes its own call fail and reads its own error. The join comes before other is
    // read, so there is no race on the string.
    std::thread([&] {
        DEV_HANDLE parent = nullptr;
        gentl.DSGetParentDev(nullptr, &parent);
        other = lastError(gentl);
    }).join();
    EXPECT_EQ(other.substr(0, 6), "-1006 ");
    // The error set before the thread ran is still there, with its code and text, although another
    // call has failed in the meantime.
    EXPECT_EQ(lastError(gentl), "-1007 no interface has the ID \"NoSuchInterface\"");

    GC_ERROR code = 0;
    // Eight bytes hold seven characters and the terminator, so the text is cut to "no inte". The
    // call still delivers the code of the original failure and the full size needed.
    char tiny[8];
    size_t size = sizeof tiny;
    EXPECT_EQ(gentl.GCGetLastError(&code, tiny, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(code, GC_ERR_INVALID_ID);
    EXPECT_STREQ(tiny, "no inte");
    EXPECT_EQ(size, std::string("no interface has the ID \"NoSuchInterface\"").size() + 1);
}

class LongInterfaceId : public ProducerTest {
    void configure() override { control.command("set SIMCTI_INTERFACE_ID_LENGTH 200"); }
};

TEST_F(LongInterfaceId, NeedsTheThreeCallQuery) {
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    // The first call tries a buffer of 128 bytes, too small for 200 characters. The second asks
    // for the size, 201 with the terminator, and the third reads into a buffer of that size.
    std::vector<char> id(128);
    size_t size = id.size();
    ASSERT_EQ(gentl.TLGetInterfaceID(tl, 0, id.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(gentl.TLGetInterfaceID(tl, 0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 201u);
    id.resize(size);
    ASSERT_EQ(gentl.TLGetInterfaceID(tl, 0, id.data(), &size), GC_ERR_SUCCESS);
    // Building the string from data() stops at the terminator, so this measures the text and not
    // the buffer.
    EXPECT_EQ(std::string(id.data()).size(), 200u);
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(gentl.TLOpenInterface(tl, id.data(), &iface), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.TLClose(tl), GC_ERR_SUCCESS);
}

class WithoutCamera : public OpenStreamTest {
    void configure() override { control.command("set SIMCTI_REMOTE_DEVICE 0"); }
    // Skips the opening done by OpenStreamTest, which includes DevGetPort and could not succeed
    // without a remote device. The test opens the chain itself, into the members of the fixture.
    void SetUp() override { ProducerTest::SetUp(); }
};

TEST_F(WithoutCamera, DevGetPortFails) {
    ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpenInterface(tl, "SimCtiInterface0", &iface), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.IFOpenDevice(iface, "SimCtiDevice0", DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DevGetPort(dev, &port), GC_ERR_NOT_AVAILABLE);
    // A failed call must not leave a value in the output that could be taken for a port.
    EXPECT_EQ(port, nullptr);
    EXPECT_NE(lastError(gentl).find("SIMCTI_REMOTE_DEVICE=0"), std::string::npos);
}

// Uses no fixture, because the calls before GCInitLib are the point: loading the library alone
// does not make it ready.
TEST(ProducerLife, CallsBeforeInitialisationAndUnbalancedClosesFail) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(gentl.TLOpen(&tl), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(gentl.GCCloseLib(), GC_ERR_NOT_INITIALIZED);
    // Two users of one loaded producer: the second close ends it.
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    // The first close only lowers the count of users, so the handle opened in between stays open.
    // The last close releases it without a TLClose.
    EXPECT_EQ(control.counts().openHandles, 1);
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(control.counts().openHandles, 0);
    // After the last close the old handle is reported as invalid, not the library as
    // uninitialised.
    EXPECT_EQ(gentl.TLClose(tl), GC_ERR_INVALID_HANDLE);
}

TEST(ProducerLife, BadSettingFailsInitialisationWithItsName) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    EXPECT_THROW(control.command("set SIMCTI_WIDTH 3"), std::runtime_error);
    EXPECT_THROW(control.command("set SIMCTI_NO_SUCH 3"), std::runtime_error);
    // "set" checks at once; a bad value in the environment is found by GCInitLib.
    EXPECT_THROW(control.command("set SIMCTI_FRAME_RATE fast"), std::runtime_error);
    Platform::setEnvironmentVariable("SIMCTI_FRAME_RATE", "fast");
    const GC_ERROR result = gentl.GCInitLib();
    // The variable is put back straight after the one call that needs it, before the test can skip
    // or end, so later tests in this process do not inherit the bad value.
    Platform::setEnvironmentVariable("SIMCTI_FRAME_RATE", nullptr);
    if (result == GC_ERR_SUCCESS) {
        // A C run-time that keeps its own copy of the environment (Windows)
        // does not see variables set after start.
        gentl.GCCloseLib();
        GTEST_SKIP() << "the producer does not see environment changes made after start";
    }
    // The failure must name both the variable and its value, so that a user can find the wrong
    // setting.
    EXPECT_EQ(result, GC_ERR_INVALID_PARAMETER);
    EXPECT_NE(lastError(gentl).find("SIMCTI_FRAME_RATE=\"fast\""), std::string::npos) << lastError(gentl);
}

// Loaded by a relative path, the producer still names itself in full: the
// current directory may change after the load.
TEST(ProducerFiles, ThePathNameIsAbsoluteWhenTheFileWasLoadedByARelativePath) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Platform::executableDirectory());
    std::string path;
    {
        Entries reduced("./simcti_noimagerelease.cti");
        // The directory is restored before the path is asked for. From a different directory
        // "./simcti_noimagerelease.cti" no longer leads to the file, so an echo of the load path
        // would not do.
        std::filesystem::current_path(before);
        ASSERT_EQ(reduced.GCInitLib(), GC_ERR_SUCCESS);
        TL_HANDLE tl = nullptr;
        ASSERT_EQ(reduced.TLOpen(&tl), GC_ERR_SUCCESS);
        std::vector<char> text(4096);
        size_t size = text.size();
        INFO_DATATYPE type = 0;
        EXPECT_EQ(reduced.TLGetInfo(tl, TL_INFO_PATHNAME, &type, text.data(), &size), GC_ERR_SUCCESS);
        // Copied into a string declared outside the block, so the checks below do not need the
        // library or the buffer.
        path = text.data();
        EXPECT_EQ(reduced.TLClose(tl), GC_ERR_SUCCESS);
        EXPECT_EQ(reduced.GCCloseLib(), GC_ERR_SUCCESS);
    }
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    // equivalent compares the files themselves and not the spelling, so links or different
    // separators do not matter. Both paths must exist.
    EXPECT_TRUE(std::filesystem::equivalent(path, Platform::executableDirectory() + "/simcti_noimagerelease.cti"))
        << path;
}

TEST(ProducerFiles, TheVariantWithoutImageReleaseLacksOnlyThatName) {
    Entries full(SimCti::defaultPath());
    void* reduced = nullptr;
    std::string reason;
    reduced = Platform::loadLibrary(SimCti::noImageReleasePath(), reason);
    // Stops here if the load failed, since the lookups below need a valid module; there is nothing
    // to free in that case.
    ASSERT_NE(reduced, nullptr) << reason;
    // Finding the name in the full producer shows that the lookup works, so the null from the
    // reduced one means that the export is absent.
    EXPECT_NE(Platform::findSymbol(full.module, "ImageRelease"), nullptr);
    EXPECT_EQ(Platform::findSymbol(reduced, "ImageRelease"), nullptr);
    EXPECT_NE(Platform::findSymbol(reduced, "ImageGet"), nullptr);
    EXPECT_NE(Platform::findSymbol(reduced, "SimCti_Control"), nullptr);
    // This module was loaded directly through Platform, so the test has to free it itself.
    Platform::freeLibrary(reduced);
}

}  // namespace
}  // namespace SimCtiTest
