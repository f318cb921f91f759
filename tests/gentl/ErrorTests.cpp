// The exception messages a user sees, and check turning a producer result
// into them: every shape of GCGetLastError answer, and the GenApi error block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "gentl/GenTL.h"
#include "gentl/TextAnswers.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using GenTLTests::ScriptedFile;
using GenTLTests::thrownBy;

// One exception and the text its what() must give. make returns std::runtime_error by value, which
// cuts the derived class off, so the message has to be held by the base; a class that built its
// text in its own what() would fail here.
struct MessageCase {
    const char* name;
    std::function<std::runtime_error()> make;
    std::string message;
};

// GoogleTest finds PrintTo through the argument's namespace and then names the case in a failure
// instead of dumping the bytes of the struct.
void PrintTo(const MessageCase& value, std::ostream* out) { *out << value.name; }

class ExceptionMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionMessage, ReadsAsTheUserSeesIt) { EXPECT_EQ(GetParam().make().what(), GetParam().message); }

// An absent text and an empty one differ: gentl_error(-1011) ends after the code, while
// gentl_error(-1001, "") still gets the comma and the space. The last case passes 2^64 - 1, which
// would show as -1 if sizes were printed signed.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, ExceptionMessage,
    testing::Values(
        MessageCase{"Client", [] { return client_error("bad value"); }, "bad value"},
        MessageCase{"Loading", [] { return cti_loading_error("/x/a.cti"); }, "Cannot load /x/a.cti"},
        MessageCase{"LoadingWithReason", [] { return cti_loading_error("/x/a.cti", "no such file"); },
                    "Cannot load /x/a.cti: no such file"},
        MessageCase{"MissingSymbol", [] { return missing_gentl_symbol("/x/a.cti", "ImageRelease"); },
                    "Missing symbol ImageRelease in /x/a.cti"},
        MessageCase{"GenTLCode", [] { return gentl_error(-1011); }, "GenTL error -1011"},
        MessageCase{"GenTLCodeAndText", [] { return gentl_error(-1012, "aborted"); }, "GenTL error -1012, aborted"},
        MessageCase{"GenTLEmptyText", [] { return gentl_error(-1001, ""); }, "GenTL error -1001, "},
        MessageCase{"GenApi", [] { return genapi_error(-3); }, "GenTL error -10100, GenApi error code -3"},
        MessageCase{"DataType", [] { return unexpected_data_type(13); }, "Unexpected data type 13"},
        MessageCase{"DataSize", [] { return unexpected_data_size(8, 4); },
                    "Unexpected data size, expected 8 but got 4"},
        MessageCase{"DataSizeLarge", [] { return unexpected_data_size(8, 18446744073709551615ull); },
                    "Unexpected data size, expected 8 but got 18446744073709551615"}),
    GenTLTests::CaseName());

TEST(ExceptionFields, GenApiErrorKeepsItsArgumentsInOrderAndCopiesThem) {
    genapi_error error(42);
    error.addText("Width");
    error.addInteger(-7);
    error.addFloat(2.5);
    error.addText("Height");
    // The checks read the copy, so the argument lists must travel with the object whenever it is
    // copied, as a throw may do.
    const genapi_error copy = error;
    EXPECT_EQ(copy.code, GC_ERR_GENAPI);
    EXPECT_EQ(copy.genapiCode, 42);
    EXPECT_EQ(copy.kinds, (std::vector<int32_t>{0, 1, 2, 0}));
    // A position counts within the list of its own kind (0 text, 1 integer, 2 float). "Height" is
    // the fourth argument but the second text, so it has kind 0 and position 1.
    EXPECT_EQ(copy.positions, (std::vector<uint64_t>{0, 0, 0, 1}));
    EXPECT_EQ(copy.texts, (std::vector<std::string>{"Width", "Height"}));
    EXPECT_EQ(copy.integers, (std::vector<int64_t>{-7}));
    EXPECT_EQ(copy.floats, (std::vector<double>{2.5}));
    // A handler that knows only gentl_error reads the fixed code -10100 here; the 42 is reachable
    // through genapiCode or the message.
    const gentl_error& base = copy;
    EXPECT_EQ(base.code, -10100);
    // The message is the code alone, also through the base; the arguments
    // are told apart, in order.
    EXPECT_STREQ(base.what(), "GenTL error -10100, GenApi error code 42");
    EXPECT_EQ(copy.argumentText(), ": \"Width\", -7, 2.5, \"Height\"");
}

TEST(ExceptionFields, GenApiArgumentsShowLimitsExactlyAndShortenLongTexts) {
    genapi_error limits(3);
    limits.addText("ExposureTime");
    limits.addText("5");
    limits.addFloat(10);
    limits.addFloat(1e6);
    limits.addFloat(0.1);
    limits.addFloat(1e300);
    // Floats take their shortest plain form: 10.0 loses its fraction, 1e6 is written out, 0.1
    // shows no rounding tail and 1e300 keeps its exponent. The quotes tell the text "5" from a
    // number.
    EXPECT_EQ(limits.argumentText(), ": \"ExposureTime\", \"5\", 10, 1000000, 0.1, 1e+300");
    genapi_error longText(9);
    longText.addText(std::string(300, 'x'));
    // The cut applies to the shown text alone: 300 characters become the first 256 and three dots,
    // while texts still holds all 300.
    EXPECT_EQ(longText.argumentText(), ": \"" + std::string(256, 'x') + "...\"");
    EXPECT_EQ(longText.texts.at(0).size(), 300u);
    // Without arguments even the leading colon is left out, so the result can be appended to a
    // message as it is.
    EXPECT_EQ(genapi_error(1).argumentText(), "");
}

// A value with a line end or another control character is shown escaped
// wherever it enters a message; the exception keeps it as it was.
TEST(ExceptionFields, EchoedValuesHaveTheirControlCharactersEscaped) {
    // The literal is split after \x01 because a hex escape swallows every hex digit that follows,
    // and the e is one. The closing backslash comes out single, so a backslash followed by n in
    // the input looks the same as an escaped line end.
    EXPECT_EQ(printableText("a\nb\rc\td\x01" "e\x7f\\"), "a\\nb\\rc\\td\\x01e\\x7f\\");
    // Leaving backslashes alone keeps Windows paths readable, and bytes above 0x7f pass unchanged
    // so that UTF-8 text survives.
    EXPECT_EQ(printableText("C:\\simcti.cti \xc3\xa9"), "C:\\simcti.cti \xc3\xa9");
    EXPECT_STREQ(gentl_error(-1009, "no value \"1\n2\"").what(), "GenTL error -1009, no value \"1\\n2\"");
    EXPECT_STREQ(missing_gentl_symbol("/x/a\n.cti", "TLOpen").what(), "Missing symbol TLOpen in /x/a\\n.cti");
    EXPECT_STREQ(cti_loading_error("/x/\t.cti").what(), "Cannot load /x/\\t.cti");
    genapi_error refused(4);
    refused.addText("Width\r\n");
    EXPECT_EQ(refused.argumentText(), ": \"Width\\r\\n\"");
    EXPECT_EQ(refused.texts.at(0), "Width\r\n");
}

struct MakeStringCase {
    const char* name;
    std::string bytes;  // the buffer; null means no buffer
    // data() of a std::string is never null, not even for an empty one, so a missing buffer needs
    // a flag of its own.
    bool nullBuffer;
    // Passed on as it stands and free to differ from the length of bytes: with "abcdef" and 2 the
    // result is "ab".
    size_t size;
    std::string expected;
};

void PrintTo(const MakeStringCase& value, std::ostream* out) { *out << value.name; }

class MakeString : public testing::TestWithParam<MakeStringCase> {};

TEST_P(MakeString, DropsOnlyTrailingNulBytes) {
    const MakeStringCase& c = GetParam();
    EXPECT_EQ(Internal::makeString(c.nullBuffer ? nullptr : c.bytes.data(), c.size), c.expected);
}

using namespace std::string_literals;
// The s suffix keeps NUL bytes inside a literal; without it the std::string would end at the first
// one. Trimming works from the end only, so the NUL in the middle of "a\0b" stays, while two NULs
// alone leave an empty string.
INSTANTIATE_TEST_SUITE_P(Buffers, MakeString,
                         testing::Values(MakeStringCase{"Plain", "abc", false, 3, "abc"},
                                         MakeStringCase{"CountedNul", "ab\0\0"s, false, 4, "ab"},
                                         MakeStringCase{"InnerNulKept", "a\0b"s, false, 3, "a\0b"s},
                                         MakeStringCase{"OnlyNuls", "\0\0"s, false, 2, ""},
                                         MakeStringCase{"SizeShorterThanText", "abcdef", false, 2, "ab"},
                                         MakeStringCase{"ZeroSize", "abc", false, 0, ""},
                                         MakeStringCase{"NoBuffer", "", true, 5, ""}),
                         GenTLTests::CaseName());

// A GenTL on the scripted producer, for check and its callers.
class ScriptedGenTL : public testing::Test {
protected:
    // The order of these members matters: script refers into file and gentl is built from its
    // path, so file has to be constructed first and, as destruction runs in reverse, outlives
    // gentl.
    ScriptedFile file;
    ScriptedProducer::Script& script = file.script();
    std::unique_ptr<GenTL> gentl = std::make_unique<GenTL>(file.path(), true);

    // Sets what GCGetLastError will answer. The length of bytes and reportedSize are kept apart so
    // that a test can let the producer claim more than it has. The text must fit into
    // script.lastErrorText, because memcpy copies its full length.
    void lastError(GC_ERROR result, GC_ERROR code, const std::string& bytes, size_t reportedSize) {
        script.lastErrorResult = result;
        script.lastErrorCode = code;
        std::memcpy(script.lastErrorText, bytes.data(), bytes.size());
        script.lastErrorBytes = bytes.size();
        script.lastErrorReportedSize = reportedSize;
    }
};

TEST_F(ScriptedGenTL, CheckOfSuccessCallsNothing) {
    gentl->impl().check(GC_ERR_SUCCESS);
    // An earlier failure may still be stored as the last error, so a success must not even ask for
    // it.
    EXPECT_EQ(script.lastErrorCalls, 0);
}

struct LastErrorCase {
    const char* name;
    GC_ERROR result;         // given to check
    GC_ERROR answer;         // returned by GCGetLastError
    GC_ERROR reportedCode;   // the code it reports
    std::string text;        // the bytes it writes
    size_t reportedSize;     // the size it reports
    GC_ERROR expectedCode;
    std::string expectedMessage;
};

void PrintTo(const LastErrorCase& value, std::ostream* out) { *out << value.name; }

// ScriptedGenTL already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class CheckLastError : public ScriptedGenTL, public testing::WithParamInterface<LastErrorCase> {};

TEST_P(CheckLastError, ThrowsTheProducersCodeAndText) {
    const LastErrorCase& c = GetParam();
    lastError(c.answer, c.reportedCode, c.text, c.reportedSize);
    const auto error = thrownBy<gentl_error>([&] { gentl->impl().check(c.result); });
    EXPECT_EQ(error.code, c.expectedCode);
    EXPECT_EQ(error.what(), c.expectedMessage);
    // One call is enough because check hands over a buffer at once instead of asking for the size
    // first.
    EXPECT_EQ(script.lastErrorCalls, 1);
}

// The reported code and text are used when GCGetLastError succeeds or says its buffer was too
// small. With ReportedCodeWins, check is given -1001 but throws the reported -1009. When
// GCGetLastError itself fails, its answers are ignored: LastErrorFails throws the original -1011
// without a text, not the reported -1005.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckLastError,
    testing::Values(
        LastErrorCase{"CodeAndText", -1012, 0, -1012, "aborted", 7, -1012, "GenTL error -1012, aborted"},
        LastErrorCase{"ReportedCodeWins", -1001, 0, -1009, "bad parameter", 13, -1009,
                      "GenTL error -1009, bad parameter"},
        LastErrorCase{"CountedNulDropped", -1001, 0, -1001, "failed\0"s, 7, -1001, "GenTL error -1001, failed"},
        LastErrorCase{"EmptyText", -1001, 0, -1001, "", 0, -1001, "GenTL error -1001, "},
        LastErrorCase{"BufferTooSmallStillValid", -1010, GC_ERR_BUFFER_TOO_SMALL, -1010, "i/o", 3, -1010,
                      "GenTL error -1010, i/o"},
        LastErrorCase{"LastErrorFails", -1011, -1001, -1005, "ignored", 7, -1011, "GenTL error -1011"},
        LastErrorCase{"LastErrorNotImplemented", -1022, GC_ERR_NOT_IMPLEMENTED, -1, "", 0, -1022,
                      "GenTL error -1022"}),
    GenTLTests::CaseName());

// A producer that reports more than the 256 bytes it was given: the text is
// read from those 256 bytes only.
TEST_F(ScriptedGenTL, LastErrorSizeAboveTheBufferIsBoundedToIt) {
    // The text is 300 bytes long and its claimed size 400, both above the buffer. The too-small
    // answer still counts as valid, so the message carries the first 256 characters rather than
    // the bare code.
    lastError(GC_ERR_BUFFER_TOO_SMALL, -1001, std::string(300, 'x'), 400);
    const auto error = thrownBy<gentl_error>([&] { gentl->impl().check(-1001); });
    EXPECT_EQ(error.what(), "GenTL error -1001, " + std::string(256, 'x'));
}

TEST_F(ScriptedGenTL, BufferTooSmallIsTheOnlyResultThatPasses) {
    EXPECT_TRUE(gentl->impl().isBufferTooSmall(GC_ERR_BUFFER_TOO_SMALL));
    EXPECT_FALSE(gentl->impl().isBufferTooSmall(GC_ERR_SUCCESS));
    // Neither of the two results above is treated as a failure, so the last error stays unread.
    EXPECT_EQ(script.lastErrorCalls, 0);
    lastError(0, -1009, "bad", 3);
    // Another failure is thrown instead of being answered with false, so a caller can take false
    // to mean success.
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->impl().isBufferTooSmall(-1009); }).code, -1009);
}

// The GenApi error block as GenapiGetLastError lays it out.
class GenApiBlock {
public:
    // The header takes 8 bytes: the GenApi code, then the number of arguments, which starts at 0
    // and is raised by argument().
    explicit GenApiBlock(int32_t code) { put32(code); put32(0); }
    // The block stores the pointer, not the characters, so the text has to stay alive until the
    // block is read. String literals do.
    GenApiBlock& text(const char* value) { return argument(0, &value, sizeof value); }
    GenApiBlock& integer(int64_t value) { return argument(1, &value, sizeof value); }
    GenApiBlock& number(double value) { return argument(2, &value, sizeof value); }
    GenApiBlock& other(int32_t kind) {
        const uint64_t zero = 0;
        return argument(kind, &zero, sizeof zero);
    }
    // Claims a count of its own, for blocks that lie about their length.
    GenApiBlock& count(uint32_t n) {
        std::memcpy(bytes.data() + 4, &n, 4);
        return *this;
    }
    std::vector<unsigned char> bytes;

private:
    void put32(int32_t value) {
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    // Appends the kind, four filler bytes and the value, then raises the count. With an 8-byte
    // value that makes 16 bytes, so a block with one integer is 8 + 16 = 24 bytes long. A false
    // count has to be set last, since a further argument would add one to it.
    GenApiBlock& argument(int32_t kind, const void* value, size_t size) {
        put32(kind);
        // The filler places the value 8 bytes into its argument, which keeps 8-byte values aligned
        // within the block.
        put32(0x7e7e7e7e);  // not read
        const auto* p = static_cast<const unsigned char*>(value);
        bytes.insert(bytes.end(), p, p + size);
        uint32_t n;
        std::memcpy(&n, bytes.data() + 4, 4);
        return count(n + 1);
    }
};

class GenApiCheck : public ScriptedGenTL {
protected:
    void SetUp() override {
        script.commandResult = GC_ERR_GENAPI;
        // The last error carries another code than the command's result, so the exception tells
        // its source: -10100 when the block was used, -1001 when check fell back to the last
        // error.
        lastError(0, -1001, "last error", 10);
    }
    // The block is fetched in two calls, and here both report the same size. The size is a
    // separate argument so that it need not match the bytes copied into the script.
    void block(const GenApiBlock& b, size_t reported) {
        std::memcpy(script.block, b.bytes.data(), b.bytes.size());
        script.blockSizeFirst = reported;
        script.blockSizeSecond = reported;
    }
    void execute() { gentl->genapiExecuteCommand(nullptr, "AcquisitionStart"); }
};

TEST_F(GenApiCheck, BlockBecomesAGenApiErrorWithItsArguments) {
    GenApiBlock b(77);
    b.text("ExposureTime").integer(-5);
    block(b, b.bytes.size());
    const auto error = thrownBy<genapi_error>([&] { execute(); });
    EXPECT_EQ(error.code, -10100);
    EXPECT_EQ(error.genapiCode, 77);
    EXPECT_STREQ(error.what(), "GenTL error -10100, GenApi error code 77");
    EXPECT_EQ(error.kinds, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(error.positions, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(error.texts, (std::vector<std::string>{"ExposureTime"}));
    EXPECT_EQ(error.integers, (std::vector<int64_t>{-5}));
    EXPECT_TRUE(error.floats.empty());
    EXPECT_EQ(script.blockCalls, 2);
    // A block that could be read makes the last error unnecessary, so it is not fetched.
    EXPECT_EQ(script.lastErrorCalls, 0);
}

TEST_F(GenApiCheck, UnknownKindIsAQuestionMarkText) {
    GenApiBlock b(-2);
    // Kind 9 is recorded as a text, so no argument is lost and the later ones keep their order:
    // "a" has position 0 among the texts, "?" 1 and "b" 2.
    b.number(0.25).text("a").other(9).text("b");
    block(b, b.bytes.size());
    const auto error = thrownBy<genapi_error>([&] { execute(); });
    EXPECT_EQ(error.kinds, (std::vector<int32_t>{2, 0, 0, 0}));
    EXPECT_EQ(error.positions, (std::vector<uint64_t>{0, 0, 1, 2}));
    EXPECT_EQ(error.texts, (std::vector<std::string>{"a", "?", "b"}));
    EXPECT_EQ(error.floats, (std::vector<double>{0.25}));
}

// A count larger than the block holds: only the arguments inside it are read.
TEST_F(GenApiCheck, CountBeyondTheBlockReadsOnlyWhatItHolds) {
    GenApiBlock b(5);
    // The block ends at byte 24, after its header and one argument. A second argument would start
    // exactly there, so reading has to stop after the 11 although the count promises 1000.
    b.integer(11).count(1000);
    block(b, b.bytes.size());
    const auto error = thrownBy<genapi_error>([&] { execute(); });
    EXPECT_EQ(error.integers, (std::vector<int64_t>{11}));
    EXPECT_EQ(error.kinds.size(), 1u);
}

// A text argument whose address is null is an empty text, not a crash.
TEST_F(GenApiCheck, NullTextPointerIsAnEmptyText) {
    GenApiBlock b(8);
    // The second text shows that reading goes on after the null address.
    b.text(nullptr).text("after");
    block(b, b.bytes.size());
    const auto error = thrownBy<genapi_error>([&] { execute(); });
    EXPECT_EQ(error.kinds, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(error.texts, (std::vector<std::string>{"", "after"}));
}

// One way for the fetch to fail: the result given for the block, and the size reported by the
// first and by the second call.
struct FetchFailure {
    const char* name;
    GC_ERROR blockResult;
    size_t sizeFirst;
    size_t sizeSecond;
};

void PrintTo(const FetchFailure& value, std::ostream* out) { *out << value.name; }

class GenApiFetchFails : public GenApiCheck, public testing::WithParamInterface<FetchFailure> {};

// Details that cannot be fetched leave the producer's last error.
TEST_P(GenApiFetchFails, FallsBackToTheLastError) {
    const FetchFailure& c = GetParam();
    GenApiBlock b(5);
    b.integer(1);
    // This call is for the bytes; both sizes of 0 are replaced by the case's own just below.
    block(b, 0);
    script.blockResult = c.blockResult;
    script.blockSizeFirst = c.sizeFirst;
    script.blockSizeSecond = c.sizeSecond;
    try {
        execute();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const gentl_error& error) {
        // A genapi_error is a gentl_error too and would land in this handler, so the dynamic type
        // is compared. Catching by reference is essential: a copy would be cut down to gentl_error
        // and pass every time.
        EXPECT_EQ(typeid(error), typeid(gentl_error));
        EXPECT_EQ(error.code, -1001);
        EXPECT_STREQ(error.what(), "GenTL error -1001, last error");
    }
    EXPECT_EQ(script.lastErrorCalls, 1);
}

// 24 is the true length of the block built in the test, so in CallFails only the result is at
// fault. SecondCallReportsNothing shows that the second size counts as well as the first, and 4
// bytes hold the code but not the argument count.
INSTANTIATE_TEST_SUITE_P(Blocks, GenApiFetchFails,
                         testing::Values(FetchFailure{"CallFails", GC_ERR_ERROR, 24, 24},
                                         FetchFailure{"NoSize", GC_ERR_SUCCESS, 0, 0},
                                         FetchFailure{"SecondCallReportsNothing", GC_ERR_SUCCESS, 24, 0},
                                         FetchFailure{"TooShortForItsHeader", GC_ERR_SUCCESS, 4, 4}),
                         GenTLTests::CaseName());

// The event fetch: without a wait, a time-out result means "no data yet".
// The call's own result decides, whatever the last error says afterwards.
struct EventFetchCase {
    const char* name;
    bool waits;                // a time-out pointer, or none
    GC_ERROR result;           // returned by CorvaneEventsGetData
    GC_ERROR lastErrorCode;    // reported by GCGetLastError afterwards
    std::optional<GC_ERROR> thrown;  // the gentl_error's code; none: returns
};

void PrintTo(const EventFetchCase& value, std::ostream* out) { *out << value.name; }

class EventFetch : public ScriptedGenTL, public testing::WithParamInterface<EventFetchCase> {};

TEST_P(EventFetch, TimeOutWithoutWaitIsNoDataYet) {
    const EventFetchCase& c = GetParam();
    script.eventsResult = c.result;
    lastError(GC_ERR_SUCCESS, c.lastErrorCode, "last error", 10);
    S_CORVANE_EVENT_GET_DATA_ENTRY entry{};
    const uint64_t timeout = 100;
    auto fetch = [&] { gentl->corvaneEventsGetData(std::span(&entry, 1), c.waits ? &timeout : nullptr); };
    if (!c.thrown) {
        EXPECT_NO_THROW(fetch());
        // Returning quietly also means leaving the last error unread, so a stale one cannot turn
        // "no data yet" into a failure.
        EXPECT_EQ(script.lastErrorCalls, 0);
    } else {
        // The call's result decides whether to throw, but the code in the exception is the one
        // GCGetLastError reports.
        EXPECT_EQ(thrownBy<gentl_error>(fetch).code, *c.thrown);
    }
    EXPECT_EQ(script.eventsCalls, 1);
    // The entry went in zeroed, so on both paths its count must still be 0.
    EXPECT_EQ(entry.received, 0);
}

// The second and third cases mirror each other. A time-out with a stale GC_ERR_ERROR behind it
// returns, while a GC_ERR_ERROR with a time-out behind it throws, and then carries GC_ERR_TIMEOUT.
// With a wait, the time-out itself is thrown.
INSTANTIATE_TEST_SUITE_P(
    Results, EventFetch,
    testing::Values(EventFetchCase{"NoWaitTimeOut", false, GC_ERR_TIMEOUT, GC_ERR_TIMEOUT, std::nullopt},
                    EventFetchCase{"NoWaitTimeOutStaleLastError", false, GC_ERR_TIMEOUT, GC_ERR_ERROR, std::nullopt},
                    EventFetchCase{"NoWaitOtherFailureLastErrorTimeOut", false, GC_ERR_ERROR, GC_ERR_TIMEOUT,
                                   GC_ERR_TIMEOUT},
                    EventFetchCase{"NoWaitSuccess", false, GC_ERR_SUCCESS, GC_ERR_ERROR, std::nullopt},
                    EventFetchCase{"WaitTimeOut", true, GC_ERR_TIMEOUT, GC_ERR_TIMEOUT, GC_ERR_TIMEOUT}),
    GenTLTests::CaseName());

}  // namespace
