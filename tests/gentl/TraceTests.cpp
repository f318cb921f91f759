// What the trace sink receives: text registrations first, then one message
// with its level, identifier, letters and words (low half of a 64-bit value
// first).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "gentl/TraceCatalogue.h"
#include "tests/gentl/SimSupport.h"
#include "tests/gentl/TestSupport.h"
#include "tests/TextLines.h"

namespace {

using namespace Corvane;
using TestSupport::textLines;

// Checks the exact messages the binding sends to the producer's trace sink, mostly in two views of
// the same records: raw lines with identifiers, letters and words, and rendered lines with the
// text filled in. Some tests let a GenTL live for one block and read its whole trace history;
// others construct it, clear the records and send a single catalogue message by hand. The last
// test uses the scripted producer to see the arguments of the sink call itself.
std::string hexId(uint64_t id) {
    // The text needs 19 bytes: 0x, sixteen digits and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(id));
    return text;
}

class SimTraces : public testing::Test {
protected:
    // The tests build their own GenTL, because they decide when it is constructed and destroyed
    // relative to reading the traces.
    SimCti::Client sim;
    void SetUp() override { sim.reset(); }
    std::vector<std::string> raw() { return textLines(sim.command("traces raw")); }
    std::vector<std::string> rendered() { return textLines(sim.command("traces")); }
};

TEST_F(SimTraces, ConstructionRegistersItsTextsBeforeEachMessage) {
    const std::string path = SimCti::defaultPath();
    { GenTL gentl(path, true); }
    // Read after the block has ended, so the destructor's messages are included. Nine lines are
    // four messages plus five text registrations, which carry identifier 0: 1 + 2 + 1 + 1 texts.
    const auto lines = raw();
    ASSERT_EQ(lines.size(), 9u) << sim.command("traces raw");
    const std::string registration = hexId(0) + " ";
    EXPECT_EQ(lines[0], "D " + registration + path);
    // Only the beginning is compared, since the word after the letters is a reference chosen by
    // the sink.
    EXPECT_TRUE(lines[1].starts_with("D 0xb65e49d49aa2e475 s ")) << lines[1];
    EXPECT_EQ(lines[2], "I " + registration + path);
    EXPECT_EQ(lines[3], "I " + registration + "true");
    EXPECT_TRUE(lines[4].starts_with("I 0x9ce5d9b74c4028b2 ss ")) << lines[4];
    EXPECT_EQ(lines[5], "I " + registration + "true");
    EXPECT_TRUE(lines[6].starts_with("I 0x22cb44fd2a8be3d3 s ")) << lines[6];
    EXPECT_EQ(lines[7], "D " + registration + path);
    EXPECT_TRUE(lines[8].starts_with("D 0x7cdfb054062362e5 s ")) << lines[8];
    // The words are the references the sink gave; rendering proves they
    // stand for the texts registered just before.
    EXPECT_EQ(rendered(), (std::vector<std::string>{"D initialized " + path, "I GenTL::GenTL(" + path + ", shared = true)",
                                                    "I GenTL::~GenTL(shared = true)", "D closing " + path}));
}

TEST_F(SimTraces, UnsharedIsTracedAsFalse) {
    { GenTL gentl(SimCti::defaultPath(), false); }
    const auto lines = rendered();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "I GenTL::GenTL(" + SimCti::defaultPath() + ", shared = false)");
    EXPECT_EQ(lines[2], "I GenTL::~GenTL(shared = false)");
}

TEST_F(SimTraces, SixtyFourBitValuesGoLowWordFirst) {
    GenTL gentl(SimCti::defaultPath(), true);
    sim.command("traces reset");
    // The handle is just a number to be traced and is not used for a call. Its low word 0x55667788
    // is 1432778632 and its high word 0x11223344 is 287454020; the count splits into 3 and 10, as
    // 10 * 2^32 + 3 = 42949672963.
    trace<Traces::RegistryTlClose>(gentl.logger(), reinterpret_cast<void*>(uintptr_t{0x1122334455667788}),
                                   uint64_t{0x0000000a00000003});
    EXPECT_EQ(raw(), (std::vector<std::string>{"I " + hexId(Traces::RegistryTlClose::id) +
                                               " i+i+ 1432778632 287454020 3 10"}));
    EXPECT_EQ(rendered(), (std::vector<std::string>{"I GenTL::tlClose(TL_HANDLE tlh = 1234605616436508552) // "
                                                    "TL_HANDLE use count = 42949672963"}));
}

TEST_F(SimTraces, MixedArgumentsKeepTheirOrder) {
    GenTL gentl(SimCti::defaultPath(), true);
    sim.command("traces reset");
    // The handle 0x100000002 becomes the words 2 and 1 under i+, the string takes one word under
    // s, and each 32-bit value takes one word under i. The string's word is the sink's reference,
    // so the checks below match the line around it.
    trace<Traces::RegistryIfOpenDevice>(gentl.logger(), reinterpret_cast<void*>(uintptr_t{0x100000002}),
                                        std::string("Device7"), int32_t{3}, uint32_t{0xffffffff});
    const auto lines = raw();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "I " + hexId(0) + " Device7");
    const std::string prefix = "I " + hexId(Traces::RegistryIfOpenDevice::id) + " i+sii 2 1 ";
    ASSERT_TRUE(lines[1].starts_with(prefix)) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" 3 4294967295")) << lines[1];
    EXPECT_EQ(rendered().back(), "I GenTL::ifOpenDevice(IF_HANDLE ifh = 4294967298, const std::string &devID = "
                                 "Device7, DEVICE_ACCESS_FLAGS flags = 3) // DEV_HANDLE use count = 4294967295");
}

TEST(ScriptedTraces, MessageWithoutArgumentsIsOneCallWithNoLettersAndNoData) {
    GenTLTests::ScriptedFile file;
    GenTL gentl(file.path(), true);
    auto& script = file.script();
    // Construction already sent traces, so the count starts again here. The null flag is set to
    // false first, so that finding it true proves this call passed no data.
    script.traceCalls = 0;
    script.traceDataNull = false;
    trace<Traces::StartRecovery>(gentl.logger());
    EXPECT_EQ(script.traceCalls, 1);
    EXPECT_EQ(script.traceLevel, 'W');
    EXPECT_EQ(script.traceId, Traces::StartRecovery::id);
    EXPECT_STREQ(script.traceText, "");
    EXPECT_TRUE(script.traceDataNull);
}

}  // namespace
