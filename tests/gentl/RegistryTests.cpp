// The handle registry on the simulated producer: one producer handle per
// module shared by its users, closed by the last one; flag conflicts,
// unknown and invalid handles; the traces of every open and close.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gentl/GenTL.h"
#include "tests/gentl/SimSupport.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using GenTLTests::Chain;
using GenTLTests::decimal;
using GenTLTests::openChain;
using GenTLTests::thrownBy;

// Checks that GenTL keeps one producer handle per module and counts its users. Tests open modules
// through gentl, often as a chain from transport layer to data stream, and then compare three
// views: the handles returned, the number of calls that reached the producer, and the trace lines.
// Faults and resets go to the producer through sim, and gentl->impl() opens handles that the
// registry does not know. The derived fixtures add parameters for foreign handles and failing
// opens, and a last fixture turns sharing off for contrast.
class Registry : public GenTLTests::SimGenTL {};

TEST_F(Registry, TransportLayerIsOpenedOnceAndClosedByItsLastUser) {
    const TL_HANDLE first = gentl->tlOpen();
    const TL_HANDLE second = gentl->tlOpen();
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls("TLOpen"), 1u);
    gentl->tlClose(first);
    EXPECT_EQ(calls("TLClose"), 0u);
    gentl->tlClose(first);
    EXPECT_EQ(calls("TLClose"), 1u);
    const std::string tl = decimal(first);
    // The traces show the count before each operation: 0 and 1 for the opens, then 2 and 1 for the
    // closes. A close traced with 1 is therefore the one that reaches the producer.
    EXPECT_EQ(registryTraces(), (std::vector<std::string>{
                                    "I GenTL::tlOpen() // TL_HANDLE use count = 0",
                                    "I GenTL::tlOpen() // TL_HANDLE use count = 1",
                                    "I GenTL::tlClose(TL_HANDLE tlh = " + tl + ") // TL_HANDLE use count = 2",
                                    "I GenTL::tlClose(TL_HANDLE tlh = " + tl + ") // TL_HANDLE use count = 1",
                                }));
}

TEST_F(Registry, DeviceWithEqualFlagsIsSharedAndClosedByItsLastUser) {
    // Depth 2 stops at the interface, so the test opens the device itself and sees its count start
    // at 0.
    const Chain c = openChain(*gentl, 2);
    const std::string devID = gentl->ifGetDeviceID(c.ifh, 0);
    // Drops the traces of the chain, leaving only the four device lines for the exact comparison
    // below.
    sim.command("traces reset");
    const DEV_HANDLE first = gentl->ifOpenDevice(c.ifh, devID, DEVICE_ACCESS_CONTROL);
    const DEV_HANDLE second = gentl->ifOpenDevice(c.ifh, devID, DEVICE_ACCESS_CONTROL);
    EXPECT_EQ(first, second);
    EXPECT_EQ(calls("IFOpenDevice"), 1u);
    gentl->devClose(first);
    EXPECT_EQ(calls("DevClose"), 0u);
    gentl->devClose(first);
    EXPECT_EQ(calls("DevClose"), 1u);
    const std::string open = "I GenTL::ifOpenDevice(IF_HANDLE ifh = " + decimal(c.ifh) +
                             ", const std::string &devID = " + devID + ", DEVICE_ACCESS_FLAGS flags = 3) // "
                             "DEV_HANDLE use count = ";
    const std::string close = "I GenTL::devClose(DEV_HANDLE devh = " + decimal(first) + ") // DEV_HANDLE use count = ";
    EXPECT_EQ(registryTraces(), (std::vector<std::string>{open + "0", open + "1", close + "2", close + "1"}));
}

TEST_F(Registry, DeviceWithOtherFlagsIsRefusedAndKeepsItsCount) {
    const Chain c = openChain(*gentl, 3);
    sim.command("traces reset");
    // The chain opened the device with flags 3, and this asks for 2. The registry refuses with
    // -1004 itself, so IFOpenDevice stays at the one call made by the chain.
    const auto error = thrownBy<gentl_error>([&] { gentl->ifOpenDevice(c.ifh, c.devID, DEVICE_ACCESS_READONLY); });
    EXPECT_EQ(error.code, -1004);
    EXPECT_STREQ(error.what(), "GenTL error -1004, Corvane::GenTL::ifOpenDevice");
    EXPECT_EQ(registryTraces(),
              (std::vector<std::string>{"E GenTL::ifOpenDevice(IF_HANDLE ifh = " + decimal(c.ifh) +
                                        ", const std::string &devID = " + c.devID +
                                        ", DEVICE_ACCESS_FLAGS flags = 2) // DEV_HANDLE already opened with "
                                        "different access flags (3)"}));
    EXPECT_EQ(calls("IFOpenDevice"), 1u);
    gentl->devClose(c.dev);  // count 1: this close is the last
    EXPECT_EQ(calls("DevClose"), 1u);
}

TEST_F(Registry, InterfaceIsKeyedByItsIdAlone) {
    const Chain c = openChain(*gentl, 2);
    int otherTransportLayer = 0;
    // The address of a local variable is no transport layer, yet the open succeeds: the interface
    // ID is already registered, so the existing handle is returned and the producer is not called.
    EXPECT_EQ(gentl->tlOpenInterface(&otherTransportLayer, c.ifID), c.ifh);
    EXPECT_EQ(calls("TLOpenInterface"), 1u);
    EXPECT_EQ(registryTraces().back(), "I GenTL::tlOpenInterface(TL_HANDLE tlh = " + decimal(&otherTransportLayer) +
                                           ", const std::string &ifID = " + c.ifID + ") // IF_HANDLE use count = 1");
}

TEST_F(Registry, DataStreamIsSharedPerDevice) {
    const Chain c = openChain(*gentl, 4);
    // The chain holds the first use and this open adds a second, so two closes are needed before
    // DSClose is called.
    EXPECT_EQ(gentl->devOpenDataStream(c.dev, c.dsID), c.ds);
    EXPECT_EQ(calls("DevOpenDataStream"), 1u);
    gentl->dsClose(c.ds);
    EXPECT_EQ(calls("DSClose"), 0u);
    gentl->dsClose(c.ds);
    EXPECT_EQ(calls("DSClose"), 1u);
    const std::string ds = decimal(c.ds);
    const auto traces = registryTraces();
    // Guards the indexing from the end below. The last three traces are this open and the two
    // closes.
    ASSERT_GE(traces.size(), 3u);
    EXPECT_EQ(traces[traces.size() - 3], "I GenTL::devOpenDataStream(DEV_HANDLE devh = " + decimal(c.dev) +
                                             ", const std::string &dsID = " + c.dsID + ") // DS_HANDLE use count = 1");
    EXPECT_EQ(traces[traces.size() - 1], "I GenTL::dsClose(DS_HANDLE dsh = " + ds + ") // DS_HANDLE use count = 1");
}

TEST_F(Registry, ClosingAParentForgetsItsChildrenWithoutClosingThem) {
    const Chain c = openChain(*gentl, 4);
    // The chain is the only user, so this is the last close of the interface, and the entries of
    // its device and data stream go with it.
    gentl->ifClose(c.ifh);
    EXPECT_EQ(calls("IFClose"), 1u);
    EXPECT_EQ(calls("DevClose"), 0u);
    EXPECT_EQ(calls("DSClose"), 0u);
    // Lambdas have distinct types, so both are wrapped in std::function to share one list.
    for (auto close : {std::function<void()>([&] { gentl->dsClose(c.ds); }),
                       std::function<void()>([&] { gentl->devClose(c.dev); })}) {
        sim.command("traces reset");
        EXPECT_EQ(thrownBy<gentl_error>(close).code, -1006);
        const auto traces = registryTraces();
        ASSERT_EQ(traces.size(), 1u);
        // Either wording is accepted, as the result depends on whether the producer still
        // recognises the handle once its interface is closed; the code is -1006 in both cases.
        EXPECT_TRUE(traces[0].ends_with(" is invalid") || traces[0].ends_with(" is unknown")) << traces[0];
        EXPECT_EQ(traces[0].front(), 'E');
    }
    EXPECT_EQ(calls("DevClose"), 0u);
    EXPECT_EQ(calls("DSClose"), 0u);
}

TEST_F(Registry, LastTransportLayerCloseForgetsEverything) {
    const Chain c = openChain(*gentl, 3);
    gentl->tlClose(c.tl);
    EXPECT_EQ(calls("TLClose"), 1u);
    EXPECT_EQ(calls("IFClose"), 0u);
    // The interface was never closed on its own, but its entry went with the transport layer, so
    // the handle is now refused.
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->ifClose(c.ifh); }).code, -1006);
}

TEST_F(Registry, TransportLayerCloseWithoutUsersKeepsTheMaps) {
    // An interface registered under a transport layer opened around the registry.
    const TL_HANDLE tl = gentl->impl().tlOpen();
    gentl->tlUpdateInterfaceList(tl, 1000);
    const std::string ifID = gentl->tlGetInterfaceID(tl, 0);
    const IF_HANDLE ifh = gentl->tlOpenInterface(tl, ifID);
    sim.command("traces reset");

    // The registry counts no users of the transport layer, so release throws -1002. This differs
    // from -1006, which is given for a wrong handle while there are users.
    const auto error = thrownBy<gentl_error>([&] { gentl->tlClose(tl); });
    EXPECT_EQ(error.code, -1002);
    EXPECT_STREQ(error.what(), "GenTL error -1002, Corvane::Internal::RefCounted<void *>::release");
    EXPECT_EQ(registryTraces(), (std::vector<std::string>{"I GenTL::tlClose(TL_HANDLE tlh = " + decimal(tl) +
                                                          ") // TL_HANDLE use count = 0"}));
    // Getting the same handle with no second TLOpenInterface call proves that the interface entry
    // survived the refused close.
    EXPECT_EQ(gentl->tlOpenInterface(tl, ifID), ifh);
    EXPECT_EQ(calls("TLOpenInterface"), 1u);
    EXPECT_EQ(calls("TLClose"), 0u);
}

TEST_F(Registry, TransportLayerCloseWithAnotherHandleIsRefused) {
    const TL_HANDLE tl = gentl->tlOpen();
    int other = 0;
    const auto error = thrownBy<gentl_error>([&] { gentl->tlClose(&other); });
    EXPECT_EQ(error.code, -1006);
    EXPECT_STREQ(error.what(), "GenTL error -1006, Corvane::Internal::RefCounted<void *>::release");
    // The refused close must not have used up the count: this one is still the last and reaches
    // the producer.
    gentl->tlClose(tl);
    EXPECT_EQ(calls("TLClose"), 1u);
}

struct StrangerCase {
    const char* name;
    // Returns the handle to close: a stranger to the registry.
    std::function<void*(GenTL&, const Chain&)> stranger;
    // Wraps the close method under test, so that one test body serves interfaces, devices and data
    // streams.
    std::function<void(GenTL&, void*)> close;
    std::string message;
    std::string trace;  // "%" stands for the handle in decimal
};

void PrintTo(const StrangerCase& value, std::ostream* out) { *out << value.name; }

class RegistryStranger : public Registry, public testing::WithParamInterface<StrangerCase> {};

TEST_P(RegistryStranger, IsRefusedWithInvalidHandleAfterItsTrace) {
    const StrangerCase& c = GetParam();
    const Chain chain = openChain(*gentl, 4);
    void* handle = c.stranger(*gentl, chain);
    // stranger() may open and close modules itself, so traces and call log are cleared only after
    // it has run.
    sim.command("traces reset");
    sim.resetCallLog();
    const auto error = thrownBy<gentl_error>([&] { c.close(*gentl, handle); });
    EXPECT_EQ(error.code, -1006);
    EXPECT_EQ(error.what(), c.message);
    std::string expected = c.trace;
    // Replaces one placeholder, so a trace in the table must contain "%"; the handle's number is
    // known only at run time.
    expected.replace(expected.find('%'), 1, decimal(handle));
    EXPECT_EQ(registryTraces(), (std::vector<std::string>{expected}));
    // The refusal has to come from the registry: no producer close may be attempted with a foreign
    // handle.
    for (const char* entry : {"IFClose", "DevClose", "DSClose"}) EXPECT_EQ(calls(entry), 0u) << entry;
}

// Its address stands for a handle that no producer gave out. At namespace scope it can be used by
// the table's lambdas without a capture.
int notAHandle = 0;

// Two refusals are told apart for devices and data streams. An address that is no such handle, or
// an interface passed as a device, is "invalid"; a real handle opened through impl() is "unknown".
// For interfaces even the address of notAHandle is reported as "unknown". The error code is -1006
// throughout.
INSTANTIATE_TEST_SUITE_P(
    Handles, RegistryStranger,
    testing::Values(
        StrangerCase{"UnknownInterface", [](GenTL&, const Chain&) -> void* { return &notAHandle; },
                     [](GenTL& g, void* h) { g.ifClose(h); }, "GenTL error -1006, Corvane::GenTL::ifClose",
                     "E GenTL::ifClose(IF_HANDLE ifh = %) // IF_HANDLE is unknown"},
        StrangerCase{"InvalidDevice", [](GenTL&, const Chain&) -> void* { return &notAHandle; },
                     [](GenTL& g, void* h) { g.devClose(h); }, "GenTL error -1006, Corvane::GenTL::devClose",
                     "E GenTL::devClose(DEV_HANDLE devh = %) // DEV_HANDLE is invalid"},
        StrangerCase{"InvalidDataStream", [](GenTL&, const Chain&) -> void* { return &notAHandle; },
                     [](GenTL& g, void* h) { g.dsClose(h); }, "GenTL error -1006, Corvane::GenTL::dsClose",
                     "E GenTL::dsClose(DS_HANDLE dsh = %) // DS_HANDLE is invalid"},
        StrangerCase{"InterfaceGivenAsDevice", [](GenTL&, const Chain& c) -> void* { return c.ifh; },
                     [](GenTL& g, void* h) { g.devClose(h); }, "GenTL error -1006, Corvane::GenTL::devClose",
                     "E GenTL::devClose(DEV_HANDLE devh = %) // DEV_HANDLE is invalid"},
        StrangerCase{"DeviceOpenedAroundTheRegistry",
                     [](GenTL& g, const Chain& c) -> void* {
                         g.devClose(c.dev);  // forgets the stream, closes the device
                         return g.impl().ifOpenDevice(c.ifh, c.devID, DEVICE_ACCESS_CONTROL);
                     },
                     [](GenTL& g, void* h) { g.devClose(h); }, "GenTL error -1006, Corvane::GenTL::devClose",
                     "E GenTL::devClose(DEV_HANDLE devh = %) // DEV_HANDLE is unknown"},
        StrangerCase{"DataStreamOpenedAroundTheRegistry",
                     [](GenTL& g, const Chain& c) -> void* {
                         // Closes the registered stream for good and leaves the device registered,
                         // so the stream opened next is the only stranger.
                         g.dsClose(c.ds);
                         return g.impl().devOpenDataStream(c.dev, c.dsID);
                     },
                     [](GenTL& g, void* h) { g.dsClose(h); }, "GenTL error -1006, Corvane::GenTL::dsClose",
                     "E GenTL::dsClose(DS_HANDLE dsh = %) // DS_HANDLE is unknown"}),
    GenTLTests::CaseName());

struct FailingOpenCase {
    const char* name;
    const char* entryPoint;
    // From 1 for the transport layer to 4 for the data stream; it also selects the matching close
    // function in the test.
    int depth;  // the chain depth whose last open fails
};

void PrintTo(const FailingOpenCase& value, std::ostream* out) { *out << value.name; }

class RegistryFailingOpen : public Registry, public testing::WithParamInterface<FailingOpenCase> {};

// A failed open leaves the entry unused; the next open asks the producer again.
TEST_P(RegistryFailingOpen, LeavesNothingBehindAndIsTriedAgain) {
    const FailingOpenCase& c = GetParam();
    // Opens the levels above the one under test first. For depth 1 there are none.
    if (c.depth > 1) openChain(*gentl, c.depth - 1);
    // The fault hits only the first call of the entry point, so the second attempt can succeed.
    // The words after the code become the error text.
    sim.command(std::string("fail ") + c.entryPoint + " 1 -1005 access denied by test");
    const auto error = thrownBy<gentl_error>([&] { openChain(*gentl, c.depth); });
    EXPECT_EQ(error.code, -1005);
    EXPECT_STREQ(error.what(), "GenTL error -1005, access denied by test");
    const Chain chain = openChain(*gentl, c.depth);
    // One failed and one successful call. A count of 1 would mean that the failed open had left an
    // entry which was then reused.
    EXPECT_EQ(calls(c.entryPoint), 2u);
    // The earlier levels were opened three times by now, the last one once:
    // closing once per level must close the last level's producer handle.
    sim.resetCallLog();
    GenTLTests::closeChain(*gentl, chain);
    const char* closes[] = {"TLClose", "IFClose", "DevClose", "DSClose"};
    // Depth 3, for example, selects closes[2], DevClose.
    EXPECT_EQ(calls(closes[c.depth - 1]), 1u);
}

INSTANTIATE_TEST_SUITE_P(Opens, RegistryFailingOpen,
                         testing::Values(FailingOpenCase{"TransportLayer", "TLOpen", 1},
                                         FailingOpenCase{"Interface", "TLOpenInterface", 2},
                                         FailingOpenCase{"Device", "IFOpenDevice", 3},
                                         FailingOpenCase{"DataStream", "DevOpenDataStream", 4}),
                         GenTLTests::CaseName());

TEST_F(Registry, FailingProducerCloseThrowsAfterTheEntryIsForgotten) {
    const Chain c = openChain(*gentl, 3);
    // Makes the producer's own close fail, after the registry has found the device and seen its
    // last user leave.
    sim.command("fail DevClose 1 -1010 device gone");
    const auto error = thrownBy<gentl_error>([&] { gentl->devClose(c.dev); });
    EXPECT_EQ(error.code, -1010);
    EXPECT_STREQ(error.what(), "GenTL error -1010, device gone");
    // The second close gets -1006 from the registry rather than -1010 from the producer: the entry
    // is gone despite the failure, so the close cannot be repeated.
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->devClose(c.dev); }).code, -1006);
}

// Users on several threads share one registry; when all have closed, the
// producer holds nothing.
TEST_F(Registry, ConcurrentUsersShareOneHandlePerModule) {
    // Holds one use of every module throughout, so no thread's close is the last one. That keeps
    // the handles constant and allows both the comparison and the zero open calls below.
    const Chain keeper = openChain(*gentl, 4);
    sim.resetCallLog();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&] {
            // Four threads with 25 rounds each make 100 opens and closes of the whole chain, with
            // counts rising and falling in an unpredictable order.
            for (int i = 0; i < 25; ++i) {
                const Chain c = openChain(*gentl, 4);
                if (c.tl != keeper.tl || c.ifh != keeper.ifh || c.dev != keeper.dev || c.ds != keeper.ds) ++mismatches;
                GenTLTests::closeChain(*gentl, c);
            }
        });
    }
    // All threads must have finished before the counter is read and the keeper is closed.
    for (auto& user : users) user.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (const char* open : {"TLOpen", "TLOpenInterface", "IFOpenDevice", "DevOpenDataStream"})
        EXPECT_EQ(calls(open), 0u) << open;
    GenTLTests::closeChain(*gentl, keeper);
    // Detects counts that went wrong under concurrency: a single lost decrement would leave a
    // handle open in the producer after the keeper's close.
    EXPECT_EQ(sim.counts().openHandles, 0);
}

// Replaces the shared() answer of the base fixture, so that the tests below run on a gentl without
// handle sharing.
class UnsharedRegistry : public GenTLTests::SimGenTL {
protected:
    bool shared() const override { return false; }
};

TEST_F(UnsharedRegistry, EveryOpenAndCloseGoesToTheProducerWithoutTraces) {
    const TL_HANDLE first = gentl->tlOpen();
    const TL_HANDLE second = gentl->tlOpen();
    // Two distinct handles, each of which needs its own close.
    EXPECT_NE(first, second);
    gentl->tlClose(first);
    gentl->tlClose(second);
    EXPECT_EQ(calls("TLOpen"), 2u);
    EXPECT_EQ(calls("TLClose"), 2u);
    EXPECT_TRUE(registryTraces().empty());
}

TEST_F(UnsharedRegistry, ClosesDoNotAskForParents) {
    const Chain c = openChain(*gentl, 4);
    GenTLTests::closeChain(*gentl, c);
    // Without a registry there are no child entries to keep in step, so neither parent query is
    // needed and each close is a single producer call.
    EXPECT_EQ(calls("DevGetParentIF"), 0u);
    EXPECT_EQ(calls("DSGetParentDev"), 0u);
    for (const char* close : {"TLClose", "IFClose", "DevClose", "DSClose"}) EXPECT_EQ(calls(close), 1u) << close;
    EXPECT_EQ(sim.counts().openHandles, 0);
}

}  // namespace
