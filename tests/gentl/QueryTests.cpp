// The answers that take more than one call or a check of their own: string
// queries with a growing buffer, typed buffer information, line lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "gentl/TextAnswers.h"
#include "tests/gentl/SimSupport.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using namespace std::string_literals;
using GenTLTests::ScriptedFile;
using GenTLTests::thrownBy;

// Checks answers that take several producer calls, or a check of type and size, before a caller
// may have them. Tests on the scripted producer fill a shared script first, then call the wrapper,
// and compare both its result and the calls the producer recorded. The parameterised fixtures
// built on this one add a table row to the same setup, while the line splitting is tested with no
// producer at all. The last tests repeat the long query and a feature error against the simulated
// producer, which is steered by text commands and keeps its own call log.
class ScriptedQuery : public testing::Test {
protected:
    // Declared first because the two members below are initialised from it; destruction runs in
    // reverse, so the wrapper goes before the file it was loaded from.
    ScriptedFile file;
    ScriptedProducer::Script& script = file.script();
    std::unique_ptr<GenTL> gentl = std::make_unique<GenTL>(file.path(), true);

    // The bytes are handed out exactly as given, so a test that wants a terminator puts it in the
    // string. Leaving the second argument at 0 makes the producer report the true byte count on
    // success.
    void answer(const std::string& bytes, size_t reportedOnSuccess = 0) {
        // Guards the copy below: an answer larger than the script's array fails here, before
        // anything is written.
        ASSERT_LE(bytes.size(), sizeof script.answer);
        std::memcpy(script.answer, bytes.data(), bytes.size());
        script.answerBytes = bytes.size();
        script.reportedOnSuccess = reportedOnSuccess;
    }
    // Copies out only the recorded part of the array. The producer stops recording when the array
    // is full, so the count stays within it.
    std::vector<ScriptedProducer::QueryCall> calls() const {
        return {script.queryCalls, script.queryCalls + script.queryCallCount};
    }
};

TEST_F(ScriptedQuery, ShortAnswerTakesOneCall) {
    // The s suffix keeps the terminator, making four bytes. They fit the first buffer of 128, so
    // no size query follows, and the returned string has lost the terminator.
    answer("IF0\0"s);
    EXPECT_EQ(gentl->tlGetInterfaceID(nullptr, 0), "IF0");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_FALSE(calls()[0].nullBuffer);
    EXPECT_EQ(calls()[0].sizeIn, 128u);
}

// The id and its terminator make 201 bytes. The first call with 128 is refused as too small, the
// second passes no buffer and learns 201, and the third reads with exactly that capacity.
TEST_F(ScriptedQuery, LongAnswerAsksForTheSizeThenReadsItAll) {
    const std::string id(200, 'i');
    answer(id + '\0');
    EXPECT_EQ(gentl->tlGetInterfaceID(nullptr, 0), id);
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].nullBuffer);
    EXPECT_EQ(seen[0].sizeIn, 128u);
    EXPECT_TRUE(seen[1].nullBuffer);
    EXPECT_FALSE(seen[2].nullBuffer);
    EXPECT_EQ(seen[2].sizeIn, 201u);
}

// A feature query and the buffer size the wrapper should offer in its first call.
struct CapacityCase {
    const char* name;
    std::string query;
    size_t firstCapacity;
};

// GoogleTest finds this by argument type and prints the case name in place of a raw dump of the
// struct.
void PrintTo(const CapacityCase& value, std::ostream* out) { *out << value.name; }

// The scripted fixture already derives from testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class FeatureQueryCapacity : public ScriptedQuery, public testing::WithParamInterface<CapacityCase> {};

// The six-byte answer fits either capacity, so there is one call and its recorded size shows which
// capacity the query text led to.
TEST_P(FeatureQueryCapacity, StartsLargeOnlyForQueriesBeginningWithAt) {
    answer("value\0"s);
    EXPECT_EQ(gentl->genapiGetString(nullptr, GetParam().query), "value");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].sizeIn, GetParam().firstCapacity);
}

// Only the first character counts: "@" alone gets 16384, while an @ further on gets 128. The empty
// query has no first character and also gets 128.
INSTANTIATE_TEST_SUITE_P(Queries, FeatureQueryCapacity,
                         testing::Values(CapacityCase{"At", "@FeatureList", 16384},
                                         CapacityCase{"AtAlone", "@", 16384},
                                         CapacityCase{"Plain", "FeatureList", 128},
                                         CapacityCase{"AtLater", "Feature@List", 128},
                                         CapacityCase{"Empty", "", 128}),
                         GenTLTests::CaseName());

// Success with a size above the buffer: the answer comes from the buffer only.
TEST_F(ScriptedQuery, SuccessWithASizeAboveTheBufferReadsOnlyTheBuffer) {
    // Six bytes are written but 5000 reported. The result has to end at the terminator, not follow
    // the reported size.
    answer("short\0"s, 5000);
    EXPECT_EQ(gentl->genapiGetString(nullptr, "Name"), "short");
    // Here 128 bytes fill the buffer with no terminator, and 300 are reported. The whole buffer is
    // the answer, and reading must stop at its end.
    const std::string full(128, 'f');
    answer(full, 300);
    EXPECT_EQ(gentl->genapiGetString(nullptr, "Name"), full);
}

TEST_F(ScriptedQuery, LineListOfAFeatureAnswer) {
    // The last line feed ends "Height" and does not open a third, empty line; the terminator does
    // not show up as a line either.
    answer("Width\nHeight\n\0"s);
    EXPECT_EQ(gentl->genapiGetStringList(nullptr, "@Features"), (std::vector<std::string>{"Width", "Height"}));
}

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& value, std::ostream* out) { *out << value.name; }

class LineList : public testing::TestWithParam<LinesCase> {};

// Calls the splitter directly, so these rules hold for the text alone, whatever buffer handling
// came before.
TEST_P(LineList, SplitsAtLineFeeds) {
    EXPECT_EQ(Internal::splitLines(GetParam().text), GetParam().lines);
}

// A line feed ends a line, so "\n" is one empty line and "\n\n" two, while empty text has none.
// Text after the last line feed still counts as a line, and carriage returns stay part of it.
INSTANTIATE_TEST_SUITE_P(Texts, LineList,
                         testing::Values(LinesCase{"EmptyLineInside", "a\n\nb\n", {"a", "", "b"}},
                                         LinesCase{"Empty", "", {}},
                                         LinesCase{"NoLineFeed", "a", {"a"}},
                                         LinesCase{"FinalLineWithoutLineFeed", "a\nb", {"a", "b"}},
                                         LinesCase{"OnlyLineFeed", "\n", {""}},
                                         LinesCase{"TwoLineFeeds", "\n\n", {"", ""}},
                                         LinesCase{"CarriageReturnsStay", "a\r\nb\r", {"a\r", "b\r"}}),
                         GenTLTests::CaseName());

// The type and size the producer will report for one buffer query, and which of the three results
// the wrapper should give.
struct InfoCase {
    const char* name;
    INFO_DATATYPE type;
    size_t size;
    enum { Value, WrongType, WrongSize } outcome;
};

void PrintTo(const InfoCase& value, std::ostream* out) { *out << value.name; }

class TypedBufferInfo : public ScriptedQuery, public testing::WithParamInterface<InfoCase> {};

// Each row reports the same value under another type or size. The handles can be null and the
// command arbitrary because the scripted producer ignores all three.
TEST_P(TypedBufferInfo, PassesEightByteNumbersOnly) {
    const InfoCase& c = GetParam();
    script.infoType = c.type;
    script.infoSize = c.size;
    script.infoValue = 0x1122334455667788ull;
    auto read = [&] { return gentl->dsGetBufferInfo<uint64_t>(nullptr, nullptr, BUFFER_INFO_SIZE); };
    switch (c.outcome) {
        case InfoCase::Value:
            EXPECT_EQ(read(), 0x1122334455667788ull);
            // The same eight bytes must also come out as a pointer with an unchanged bit pattern.
            EXPECT_EQ(gentl->dsGetBufferInfo<void*>(nullptr, nullptr, BUFFER_INFO_BASE),
                      reinterpret_cast<void*>(static_cast<uintptr_t>(0x1122334455667788ull)));
            break;
        case InfoCase::WrongType: {
            const auto error = thrownBy<unexpected_data_type>([&] { read(); });
            EXPECT_EQ(error.dataType, c.type);
            EXPECT_EQ(error.what(), "Unexpected data type " + std::to_string(c.type));
            break;
        }
        // The expected size is that of the requested uint64_t, the actual one is what the producer
        // reported, for instance 8 and 4.
        case InfoCase::WrongSize: {
            const auto error = thrownBy<unexpected_data_size>([&] { read(); });
            EXPECT_EQ(error.expected, 8u);
            EXPECT_EQ(error.actual, c.size);
            EXPECT_EQ(error.what(), "Unexpected data size, expected 8 but got " + std::to_string(c.size));
            break;
        }
    }
}

// The wrong-type rows keep size 8 and the wrong-size rows use an accepted type, so each row has a
// single reason to fail. Int16 with eight bytes passes: the reported size decides, not the width
// the type name suggests.
INSTANTIATE_TEST_SUITE_P(
    Answers, TypedBufferInfo,
    testing::Values(InfoCase{"Unknown", INFO_DATATYPE_UNKNOWN, 8, InfoCase::WrongType},
                    InfoCase{"String", INFO_DATATYPE_STRING, 8, InfoCase::WrongType},
                    InfoCase{"StringList", INFO_DATATYPE_STRINGLIST, 8, InfoCase::WrongType},
                    InfoCase{"Int16", INFO_DATATYPE_INT16, 8, InfoCase::Value},
                    InfoCase{"UInt64", INFO_DATATYPE_UINT64, 8, InfoCase::Value},
                    InfoCase{"Pointer", INFO_DATATYPE_PTR, 8, InfoCase::Value},
                    InfoCase{"SizeT", INFO_DATATYPE_SIZET, 8, InfoCase::Value},
                    InfoCase{"Buffer", INFO_DATATYPE_BUFFER, 8, InfoCase::WrongType},
                    InfoCase{"PtrDiff", INFO_DATATYPE_PTRDIFF, 8, InfoCase::Value},
                    InfoCase{"AfterPtrDiff", 15, 8, InfoCase::WrongType},
                    InfoCase{"Custom", INFO_DATATYPE_CUSTOM_ID, 8, InfoCase::WrongType},
                    InfoCase{"Negative", -1, 8, InfoCase::WrongType},
                    InfoCase{"FourByteType", INFO_DATATYPE_UINT32, 4, InfoCase::WrongSize},
                    InfoCase{"SixteenBytes", INFO_DATATYPE_UINT64, 16, InfoCase::WrongSize},
                    InfoCase{"NoBytes", INFO_DATATYPE_UINT64, 0, InfoCase::WrongSize}),
    GenTLTests::CaseName());

// The reported type would be refused by itself. Getting the producer's error -1013 shows that the
// result code is looked at first.
TEST_F(ScriptedQuery, BufferInfoFailureThrowsBeforeAnyTypeCheck) {
    script.infoResult = GC_ERR_INVALID_BUFFER;
    script.infoType = INFO_DATATYPE_BUFFER;
    script.lastErrorCode = GC_ERR_INVALID_BUFFER;
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->dsGetBufferInfo<uint64_t>(nullptr, nullptr, 0); }).code, -1013);
}

// The flag is a byte, and 2 has to count as changed just like 1 would, so it is tested against
// zero.
TEST_F(ScriptedQuery, UpdateListTellsWhetherAnythingChanged) {
    script.changed = 0;
    EXPECT_FALSE(gentl->tlUpdateInterfaceList(nullptr, 100));
    script.changed = 2;
    EXPECT_TRUE(gentl->tlUpdateInterfaceList(nullptr, 100));
    // The flag is still 2 here; the failure must win over it.
    script.updateResult = GC_ERR_TIMEOUT;
    script.lastErrorCode = GC_ERR_TIMEOUT;
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->tlUpdateInterfaceList(nullptr, 100); }).code, -1011);
}

}  // namespace

namespace {

// One run of the long query. The number of calls includes the one that fails.
struct SimQueryCase {
    const char* name;
    const char* fault;  // injected before the query, or null
    size_t calls;       // TLGetInterfaceID calls made
    GC_ERROR code;      // 0: the query succeeds
};

void PrintTo(const SimQueryCase& value, std::ostream* out) { *out << value.name; }

// Resets the simulator before setting the length, so each case starts from the same state. An id
// of 200 characters cannot fit the first 128-byte buffer, which forces the longer route.
class SimLongInterfaceId : public testing::TestWithParam<SimQueryCase> {
protected:
    SimCti::Client sim;
    void SetUp() override {
        sim.reset();
        sim.command("set SIMCTI_INTERFACE_ID_LENGTH 200");
    }
};

// The producer's own answers to the three-call query, and a failure at each call.
TEST_P(SimLongInterfaceId, IsReadInThreeCalls) {
    const SimQueryCase& c = GetParam();
    GenTL gentl(SimCti::defaultPath(), true);
    const TL_HANDLE tl = gentl.tlOpen();
    gentl.tlUpdateInterfaceList(tl, 1000);
    // Clears the log after the opening steps, so it holds only what happens from here on.
    sim.resetCallLog();
    if (c.fault != nullptr) sim.command(c.fault);
    if (c.code == 0) {
        EXPECT_EQ(gentl.tlGetInterfaceID(tl, 0).size(), 200u);
    } else {
        const auto error = thrownBy<gentl_error>([&] { gentl.tlGetInterfaceID(tl, 0); });
        EXPECT_EQ(error.code, c.code);
        EXPECT_STREQ(error.what(), ("GenTL error " + std::to_string(c.code) + ", injected").c_str());
    }
    EXPECT_EQ(sim.callLog("TLGetInterfaceID").size(), c.calls);
    gentl.tlClose(tl);
}

// The number after the function name picks the call that fails. With 2 it is the size query, so
// the log ends at two calls and the third is not made.
INSTANTIATE_TEST_SUITE_P(
    Calls, SimLongInterfaceId,
    testing::Values(SimQueryCase{"AllSucceed", nullptr, 3, 0},
                    SimQueryCase{"FirstFails", "fail TLGetInterfaceID 1 -1017 injected", 1, -1017},
                    SimQueryCase{"SizeQueryFails", "fail TLGetInterfaceID 2 -1001 injected", 2, -1001},
                    SimQueryCase{"ThirdFails", "fail TLGetInterfaceID 3 -1010 injected", 3, -1010}),
    GenTLTests::CaseName());

// An error from the feature layer carries a second code and its arguments beside the general
// -10100. The message shows both codes, and the feature name comes separately through the argument
// text.
TEST(SimGenApi, UnknownFeatureIsAGenApiErrorNamingIt) {
    SimCti::Client sim;
    sim.reset();
    GenTL gentl(SimCti::defaultPath(), true);
    const GenTLTests::Chain c = GenTLTests::openChain(gentl, 3);
    const PORT_HANDLE port = gentl.devGetPort(c.dev);
    const auto error = thrownBy<genapi_error>([&] { gentl.genapiGetInteger(port, "NoSuchFeature"); });
    EXPECT_EQ(error.code, -10100);
    EXPECT_NE(error.genapiCode, 0);
    EXPECT_EQ(error.what(), "GenTL error -10100, GenApi error code " + std::to_string(error.genapiCode));
    EXPECT_EQ(error.argumentText(), ": \"NoSuchFeature\"");
    // Fatal on purpose: the next line indexes the first element, which an empty list does not
    // have.
    ASSERT_FALSE(error.kinds.empty());
    EXPECT_EQ(error.kinds[0], genapi_error::Text);
    EXPECT_EQ(error.texts.at(0), "NoSuchFeature");
    GenTLTests::closeChain(gentl, c);
}

}  // namespace
