// The texts a host sees: each GenApi failure's message, without and with
// CORVANE_GENAPI_DETAILS, values shown escaped, and the trace of a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/TextLines.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

// Makes each failing export call print its message and compares that with a fixed text, once per
// setting of the details variable. A table row supplies the call and both texts; the fixture sets
// the variable, opens a live state, captures the call and disposes again, so a row goes through
// three whole lifetimes. The variable belongs to the process, so a test that sets it has to clear
// it for those that follow. The tests after the table use the base fixture to check a refused
// setting and the trace that a stop sends.
struct MessageCase {
    const char* name;
    std::function<int()> call;
    bool acquiring;         // made while the camera runs
    const char* plain;      // printed by default
    const char* detailed;   // printed with CORVANE_GENAPI_DETAILS=1
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const MessageCase& value, std::ostream* out) { *out << value.name; }

class Messages : public CameraApi, public testing::WithParamInterface<MessageCase> {
protected:
    void TearDown() override {
        CameraApi::TearDown();
        // The last value the test sets is "1", and the environment outlives the test: left in
        // place, it would turn details on for the next one.
        Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", nullptr);
    }

    // The variable is set before init because Corvane_Init reads it, and the Dispose at the end
    // lets the next call open with another setting. The checks are EXPECT because ASSERT needs a
    // function that returns void.
    std::string printedWith(const char* details) {
        const MessageCase& c = GetParam();
        Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", details);
        init(1);
        if (c.acquiring) {
            EXPECT_EQ(Corvane_CameraStart(), 0);
        }
        // Only the failing call runs inside capture, so nothing that init, start or stop may print
        // gets into the compared text.
        const Printed printed = capture(c.call);
        EXPECT_EQ(printed.result, -1);
        if (c.acquiring) {
            EXPECT_EQ(Corvane_CameraStop(), 0);
        }
        EXPECT_EQ(Corvane_Dispose(), 0);
        return printed.output;
    }
};

TEST_P(Messages, AreThePlainTextsUnlessDetailsAreAskedFor) {
    EXPECT_EQ(printedWith(nullptr), GetParam().plain);
    EXPECT_EQ(printedWith("0"), GetParam().plain);
    EXPECT_EQ(printedWith("1"), GetParam().detailed);
}

// Destination for the read of an unknown feature. It has static storage, so the lambda can name it
// without a capture; its content is not checked.
char readInto[256];

// In each row the detailed text is the plain one plus a colon and the arguments. The Width row
// shows the form: name and value are quoted, the limits 16 and 16384 are not. A doubled backslash
// in an expected text means that the message holds a backslash and a letter, so a value with a
// line end still prints on one line.
INSTANTIATE_TEST_SUITE_P(
    GenApiFailures, Messages,
    testing::Values(
        MessageCase{"UnknownFeature", [] { return Corvane_SetConfigration("NoSuchFeature", 1); }, false,
                    "GenTL error -10100, GenApi error code 1",
                    "GenTL error -10100, GenApi error code 1: \"NoSuchFeature\""},
        MessageCase{"UnknownFeatureRead", [] { return Corvane_GetConfigration("NoSuchFeature", readInto); }, false,
                    "GenTL error -10100, GenApi error code 1",
                    "GenTL error -10100, GenApi error code 1: \"NoSuchFeature\""},
        MessageCase{"WrongType", [] { return Corvane_SetConfigration("TriggerSoftware", "1"); }, false,
                    "GenTL error -10100, GenApi error code 2",
                    "GenTL error -10100, GenApi error code 2: \"TriggerSoftware\", \"1\", \"command\""},
        MessageCase{"OutOfRange", [] { return Corvane_SetConfigration("Width", 1000000000); }, false,
                    "GenTL error -10100, GenApi error code 3",
                    "GenTL error -10100, GenApi error code 3: \"Width\", \"1000000000\", 16, 16384"},
        MessageCase{"NotWritable", [] { return Corvane_SetConfigration("DeviceVendorName", "x"); }, false,
                    "GenTL error -10100, GenApi error code 4",
                    "GenTL error -10100, GenApi error code 4: \"DeviceVendorName\", \"x\""},
        MessageCase{"InvalidValue", [] { return Corvane_SetConfigration("TriggerMode", "Sideways"); }, false,
                    "GenTL error -10100, GenApi error code 5",
                    "GenTL error -10100, GenApi error code 5: \"TriggerMode\", \"Sideways\""},
        MessageCase{"ValueWithALineEnd", [] { return Corvane_SetConfigration("TriggerMode", "On\nOff"); }, false,
                    "GenTL error -10100, GenApi error code 5",
                    "GenTL error -10100, GenApi error code 5: \"TriggerMode\", \"On\\nOff\""},
        MessageCase{"CardFeatureWithATab", [] { return Corvane_SetCardConfigration("Line\tTermination", "On"); },
                    false, "GenTL error -10100, GenApi error code 1",
                    "GenTL error -10100, GenApi error code 1: \"Line\\tTermination\""},
        MessageCase{"LockedWhileAcquiring", [] { return Corvane_SetConfigration("PixelFormat", "Mono16"); }, true,
                    "GenTL error -10100, GenApi error code 6",
                    "GenTL error -10100, GenApi error code 6: \"PixelFormat\", \"Mono16\""}),
    [](const testing::TestParamInfo<MessageCase>& test) { return std::string(test.param.name); });

TEST_F(CameraApi, AnUnknownDetailsSettingFailsTheInitNamingIt) {
    // The line end in the value checks that this message escapes what it quotes, too.
    Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", "yes\n");
    const Printed printed = capture([] { return Corvane_Init(1); });
    // Cleared by hand, since this test runs on CameraApi and not on Messages, whose TearDown would
    // do it.
    Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", nullptr);
    EXPECT_EQ(printed.result, -1);
    EXPECT_EQ(printed.output,
              "invalid CORVANE_GENAPI_DETAILS \"yes\\n\": expected 1 (GenApi arguments in messages) or 0");
    // The setting has to be refused before the library makes its first call into the producer.
    EXPECT_TRUE(sim->callLog().empty());
}

// A stop tells the trace consumer of its cancel, as the sequencer's cancel
// trace, once; a Dispose after it adds the teardown's own cancel.
TEST_F(CameraApi, StopSendsTheSequencersCancelTrace) {
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    // Drops the traces of init and start, so that the list read below begins with the stop.
    sim->command("traces reset");
    ASSERT_EQ(Corvane_CameraStop(), 0);
    // The free-running camera may still deliver a frame before the stop,
    // whose event traces come first: the cancel is the stop's last trace.
    const std::vector<std::string> traces = TestSupport::textLines(sim->command("traces"));
    // back() on an empty vector is undefined, so this check has to end the test.
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back(), "D EventSequencer: cancel(filter=0x1)");
    EXPECT_EQ(std::count(traces.begin(), traces.end(), traces.back()), 1);
    sim->command("traces reset");
    // Without a worker there is no wait to cancel and nothing to tell.
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(sim->command("traces"), "");
}

}  // namespace
}  // namespace ApiTest
