// Producers that lack names the library never calls, or the two parent
// queries: they load and work, and every handle they hand out is closed once.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "sim/SimClient.h"
#include "tests/gentl/SimSupport.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using GenTLTests::CaseName;
using GenTLTests::ScriptedFile;
using GenTLTests::thrownBy;

// The 46 names of the binding list that the library never calls.
const char* const neverCalled[] = {
    "GCGetInfo", "GCReadPort", "GCWritePort", "GCGetPortURL", "GCGetPortInfo", "GCUnregisterEvent",
    "EventGetData", "EventGetDataInfo", "EventGetInfo", "EventKill", "TLGetInfo", "TLGetNumInterfaces",
    "TLGetInterfaceInfo", "IFGetInfo", "IFGetNumDevices", "IFGetDeviceInfo", "DevGetNumDataStreams",
    "DevGetInfo", "DSAnnounceBuffer", "CorvaneDSAnnounceBusBuffer", "DSGetInfo", "DSGetBufferID",
    "GCGetNumPortURLs", "GCGetPortURLInfo", "GCReadPortStacked", "GCWritePortStacked", "DSGetBufferChunkData",
    "IFGetParentTL", "DSGetNumBufferParts", "DSGetBufferPartInfo", "TraceOutputString", "TraceOutputStringEx",
    "GenapiSetInteger", "GenapiSetFloat", "GenapiGetFloat", "GenapiAttachEvent", "GenapiRunScript",
    "GenapiInterruptScript", "ImageConvert", "ImageGetPixelFormatValue", "ImageGetPixelFormat",
    "ImageGetBytesPerPixel", "ImageGetBitsPerPixel", "ImageSaveToDisk", "ImageGet", "ImageRelease"};
static_assert(std::size(neverCalled) == 46);

TEST(OptionalNames, AProducerWithOnlyTheCalledNamesLoadsWithEachOtherNameAbsent) {
    ScriptedFile file(ScriptedProducer::calledOnlyFileName);
    GenTL gentl(file.path(), true);
    EXPECT_EQ(gentl.impl().absentNames(), std::vector<std::string>(std::begin(neverCalled), std::end(neverCalled)));
    for (const char* name : neverCalled) {
        EXPECT_FALSE(gentl.impl().offers(name)) << name;
    }
    EXPECT_TRUE(gentl.impl().offers("DevGetParentIF"));
    // A program that calls an absent entry anyway gets an error, not a crash.
    uint32_t count = 0;
    EXPECT_EQ(gentl.impl().TLGetNumInterfaces(nullptr, &count), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl.impl().ImageRelease, nullptr);
    EXPECT_EQ(file.script().initCalls, 1);
}

// Opens the whole chain and closes it again through the registry; the
// producer sees each close once, whatever its parent queries do.
struct ParentCase {
    const char* name;
    const char* fileName;
    GC_ERROR parentResult;
    int parentCalls;  // as the producer counts them
};

class ParentQueries : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentQueries, EachHandleIsClosedOnceByTheRegistrysOwnRecord) {
    const ParentCase& c = GetParam();
    ScriptedFile file(c.fileName);
    auto& script = file.script();
    script.parentResult = c.parentResult;
    {
        GenTL gentl(file.path(), true);
        const TL_HANDLE tl = gentl.tlOpen();
        const IF_HANDLE ifh = gentl.tlOpenInterface(tl, "if0");
        const DEV_HANDLE dev = gentl.ifOpenDevice(ifh, "dev0", DEVICE_ACCESS_CONTROL);
        const DS_HANDLE ds = gentl.devOpenDataStream(dev, "ds0");
        // A second user of the device: its first close only counts down.
        EXPECT_EQ(gentl.ifOpenDevice(ifh, "dev0", DEVICE_ACCESS_CONTROL), dev);
        gentl.dsClose(ds);
        gentl.devClose(dev);
        EXPECT_EQ(script.devCloseCalls, 0);
        gentl.devClose(dev);
        EXPECT_EQ(script.dsCloseCalls, 1);
        EXPECT_EQ(script.devCloseCalls, 1);
        // Closed: the registry knows the handles no more and refuses them,
        // without a second close reaching the producer.
        EXPECT_EQ(thrownBy<gentl_error>([&] { gentl.devClose(dev); }).code, GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(thrownBy<gentl_error>([&] { gentl.dsClose(ds); }).code, GC_ERR_INVALID_HANDLE);
        EXPECT_EQ(script.dsCloseCalls, 1);
        EXPECT_EQ(script.devCloseCalls, 1);
        gentl.ifClose(ifh);
        gentl.tlClose(tl);
    }
    EXPECT_EQ(script.ifCloseCalls, 1);
    EXPECT_EQ(script.tlCloseCalls, 1);
    EXPECT_EQ(script.parentCalls, c.parentCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, ParentQueries,
    testing::Values(ParentCase{"Answering", ScriptedProducer::fileName, GC_ERR_SUCCESS, 5},
                    ParentCase{"Failing", ScriptedProducer::calledOnlyFileName, GC_ERR_NOT_IMPLEMENTED, 5},
                    ParentCase{"Refusing", ScriptedProducer::fileName, GC_ERR_INVALID_HANDLE, 5},
                    ParentCase{"Missing", ScriptedProducer::withoutParentQueriesFileName, GC_ERR_SUCCESS, 0}),
    CaseName{});

// A name the library never calls missing from a full producer: the
// simulated one without ImageRelease opens, streams and closes as usual.
TEST(OptionalNames, TheSimulatedProducerWithoutImageReleaseWorks) {
    const std::string path = SimCti::noImageReleasePath();
    SimCti::Client sim(path);
    sim.reset();
    GenTL gentl(path, true);
    EXPECT_EQ(gentl.impl().absentNames(), std::vector<std::string>{"ImageRelease"});
    const GenTLTests::Chain c = GenTLTests::openChain(gentl);
    EXPECT_GT(gentl.genapiGetInteger(c.ds, "PayloadSize"), 0);
    GenTLTests::closeChain(gentl, c);
    EXPECT_EQ(sim.counts().outsideCalls, 0);
}

}  // namespace
