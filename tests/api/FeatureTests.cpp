// The feature commands: what text reaches which module.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/ScopedLocale.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

using Features = CameraApi;

// The call as the producer logged it, without its result.
std::string sentLine(const std::string& line) { return line.substr(0, line.rfind(" = ")); }

// Picks the GenapiSetString entries from the producer's log in order and cuts off each result, so
// a value the producer refused compares the same as one it accepted.
std::vector<std::string> setStringCalls(SimCti::Client& sim) {
    std::vector<std::string> calls;
    for (const auto& line : sim.callLog("GenapiSetString")) calls.push_back(sentLine(line));
    return calls;
}

struct ExposureCase {
    double exposure;
    const char* text;
};

TEST_F(Features, ExposureIsSentInGeneralNotationWithSixDigits) {
    // The cases sit on the edges of the notation: 0.0001 stays plain while 0.0000123456789 needs
    // an exponent. Rounding to six significant digits comes before that choice, so 999999.6
    // becomes 1e+06 although it is below a million, and 123456.7 becomes 123457.
    const ExposureCase cases[] = {
        {250, "250"},           {33.333333, "33.3333"},    {1e6, "1e+06"},          {0, "0"},
        {2.5, "2.5"},           {0.0001, "0.0001"},        {0.0000123456789, "1.23457e-05"},
        {123456.7, "123457"},   {999999.6, "1e+06"},       {1234567, "1.23457e+06"}, {-20, "-20"},
    };
    init(0);
    for (const ExposureCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The log is emptied for each case, because the checks below expect exactly one entry.
        sim->resetCallLog();
        capture([&] { return Corvane_SetExposureTime(c.exposure); });
        // The producer may refuse values out of its range; the text sent is what counts.
        EXPECT_EQ(setStringCalls(*sim),
                  std::vector<std::string>{std::string("GenapiSetString PORT1 \"ExposureTime\" \"") + c.text + "\""});
        // Counts calls of every kind, so an additional query or a second write would fail even
        // though the text matched.
        EXPECT_EQ(sim->callLog().size(), 1u);
    }
    sim->resetCallLog();
    // For a value the producer accepts, the result matters too: the call returns 0 and the logged
    // line ends in 0.
    EXPECT_EQ(Corvane_SetExposureTime(33.333333), 0);
    EXPECT_EQ(sim->callLog(), std::vector<std::string>{"GenapiSetString PORT1 \"ExposureTime\" \"33.3333\" = 0"});
}

TEST_F(Features, ExposureIsNotSentInPassiveMode) {
    init(1);
    sim->resetCallLog();
    // NaN is included to show that passive mode is decided before the value is examined: here it
    // returns 0 silently, whereas after init(0) it is refused with -1.
    for (const double exposure : {100.0, -1.0, std::nan("")}) {
        const Printed printed = capture([&] { return Corvane_SetExposureTime(exposure); });
        EXPECT_EQ(printed.result, 0);
        EXPECT_EQ(printed.output, "");
    }
    EXPECT_TRUE(sim->callLog().empty());
}

TEST_F(Features, ExposureThatIsNotANumberIsRefused) {
    init(0);
    sim->resetCallLog();
    for (const double exposure : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const Printed printed = capture([&] { return Corvane_SetExposureTime(exposure); });
        EXPECT_EQ(printed.result, -1);
        EXPECT_NE(printed.output.find("is not a finite exposure time"), std::string::npos) << printed.output;
    }
    // The refusal happens before the producer is reached, so no text such as "nan" or "inf" is
    // ever sent.
    EXPECT_TRUE(sim->callLog().empty());
}

TEST_F(Features, TextsDoNotDependOnTheHostsLocale) {
    init(0);
    // A locale whose decimal separator is a comma.
    const TestSupport::ScopedLocale locale(LC_NUMERIC, {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}, "de_DE", "UTF-8");
    if (locale.name().empty()) GTEST_SKIP() << "no locale with a decimal comma can be set up here";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%g", 33.333333);
    // Proves that the C library really prints a comma under this locale. Without it, the
    // expectations below could pass without testing anything.
    ASSERT_STREQ(probe, "33,3333") << "the locale " << locale.name() << " has no decimal comma";
    sim->resetCallLog();
    capture([] { return Corvane_SetExposureTime(33.333333); });
    // An integer of seven digits would also reveal digit grouping if the locale's separators got
    // into the text.
    capture([] { return Corvane_SetConfigration("Width", -1234567); });
    EXPECT_EQ(setStringCalls(*sim), (std::vector<std::string>{"GenapiSetString PORT1 \"ExposureTime\" \"33.3333\"",
                                                              "GenapiSetString PORT1 \"Width\" \"-1234567\""}));
}

TEST_F(Features, IntegerFormsSendDecimalTextToTheirModule) {
    init(0);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so the
    // minus sign would be applied to a wider type.
    for (const int value : {0, 7, -5, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(value);
        sim->resetCallLog();
        capture([&] { return Corvane_SetConfigration("UserValue", value); });
        capture([&] { return Corvane_SetCardConfigration("CardValue", value); });
        const std::string text = std::to_string(value);
        // One comparison covers text, order and destination: the plain form goes to PORT1, the
        // camera, and the card form to DEV1.
        EXPECT_EQ(setStringCalls(*sim),
                  (std::vector<std::string>{"GenapiSetString PORT1 \"UserValue\" \"" + text + "\"",
                                            "GenapiSetString DEV1 \"CardValue\" \"" + text + "\""}));
    }
}

TEST_F(Features, TextFormsReachTheCameraOrTheCard) {
    init(0);
    sim->resetCallLog();
    capture([] { return Corvane_SetConfigration("Name", "camera value"); });
    capture([] { return Corvane_SetCardConfigration("Name", "card value"); });
    char value[256];
    capture([&] { return Corvane_GetConfigration("Name", value); });
    const auto log = sim->callLog();
    // Looks at the whole log, so three calls must cause exactly three producer calls; the short
    // value is fetched with a single read.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(sentLine(log[0]), "GenapiSetString PORT1 \"Name\" \"camera value\"");
    EXPECT_EQ(sentLine(log[1]), "GenapiSetString DEV1 \"Name\" \"card value\"");
    // Searching backwards from position 0 matches only at the start of the line, so the rest of
    // the entry is left unchecked.
    EXPECT_EQ(log[2].rfind("GenapiGetString PORT1 \"Name\"", 0), 0u) << log[2];
}

TEST_F(Features, ReadsTheCamerasValuesWhole) {
    setSim("SIMCTI_WIDTH", "48");
    init(0);
    char value[512];
    // The filler makes stray writes visible. With zeros, a missing terminator or a write past it
    // could go unnoticed.
    std::memset(value, 'x', sizeof value);
    ASSERT_EQ(Corvane_GetConfigration("Width", value), 0);
    EXPECT_STREQ(value, "48");
    // "48" occupies bytes 0 and 1 and its terminator byte 2, so byte 3 is the first that must keep
    // its filler.
    EXPECT_EQ(value[3], 'x');
    // Longer than the first read of 128 bytes.
    std::string text;
    // The letters repeat every 26 characters, which does not divide 128. A second read wrongly
    // joined on at 128 would put 'a' where 'y' belongs, so the comparison catches it as well as a
    // cut-off text.
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_EQ(Corvane_SetConfigration("DeviceUserText", text.c_str()), 0);
    std::memset(value, 'x', sizeof value);
    ASSERT_EQ(Corvane_GetConfigration("DeviceUserText", value), 0);
    EXPECT_EQ(std::string(value), text);
    EXPECT_EQ(value[text.size() + 1], 'x');
}

TEST_F(Features, FailuresArePrintedOnceAndWriteNothing) {
    init(0);
    const Printed integer = capture([] { return Corvane_SetConfigration("NoSuchFeature", 5); });
    EXPECT_EQ(integer.result, -1);
    ASSERT_FALSE(integer.output.empty());
    EXPECT_NE(integer.output.back(), '\n');
    // Looks for the first 12 characters of the message again from position 1 onwards; finding them
    // would mean that the same failure was printed twice.
    EXPECT_EQ(integer.output.find(integer.output.substr(0, 12), 1), std::string::npos) << integer.output;

    char value[32];
    std::memset(value, 'x', sizeof value);
    const Printed read = capture([&] { return Corvane_GetConfigration("NoSuchFeature", value); });
    EXPECT_EQ(read.result, -1);
    EXPECT_FALSE(read.output.empty());
    // Compares all 32 bytes by explicit length, since the filler has no terminator. Even a single
    // zero written at the front of the destination would fail.
    EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, 'x'));
}

TEST_F(Features, NullArgumentsAreRefusedBeforeAnyCall) {
    init(0);
    sim->resetCallLog();
    char value[32] = "untouched";
    // The type of the second argument selects the overload, "1" for text and 1 for the integer
    // form, so both are covered for the camera and for the card. Each expected message names the
    // function and the argument at fault.
    const std::vector<std::pair<std::string, std::function<int()>>> calls = {
        {"Corvane_SetConfigration: feature name is null", [] { return Corvane_SetConfigration(nullptr, "1"); }},
        {"Corvane_SetConfigration: value is null",
         [] { return Corvane_SetConfigration("Width", static_cast<const char*>(nullptr)); }},
        {"Corvane_SetConfigration: feature name is null", [] { return Corvane_SetConfigration(nullptr, 1); }},
        {"Corvane_SetCardConfigration: feature name is null",
         [] { return Corvane_SetCardConfigration(nullptr, "1"); }},
        {"Corvane_SetCardConfigration: value is null",
         [] { return Corvane_SetCardConfigration("Name", static_cast<const char*>(nullptr)); }},
        {"Corvane_SetCardConfigration: feature name is null", [] { return Corvane_SetCardConfigration(nullptr, 1); }},
        {"Corvane_GetConfigration: feature name is null", [&] { return Corvane_GetConfigration(nullptr, value); }},
        {"Corvane_GetConfigration: destination is null", [] { return Corvane_GetConfigration("Width", nullptr); }},
    };
    for (const auto& [message, call] : calls) {
        const Printed printed = capture(call);
        EXPECT_EQ(printed.result, -1) << message;
        // An exact match also rules out a trailing newline or a second message.
        EXPECT_EQ(printed.output, message);
    }
    // The log was emptied once before the loop, so this single check covers all eight calls.
    EXPECT_TRUE(sim->callLog().empty());
    // The call with a null feature name was given this valid buffer, and must leave it as it was.
    EXPECT_STREQ(value, "untouched");
}

}  // namespace
}  // namespace ApiTest
