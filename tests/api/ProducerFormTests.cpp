// Producers of other makes: whatever the producer answers to the optional
// buffer information (completeness, filled size), frames come, intact, and
// all buffers cycle; a query the producer does not serve is not asked again
// per frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

struct FormCase {
    const char* name;
    const char* form;  // SIMCTI_BUFFER_INFO
    // Most queries of each optional command for frames frames: one per frame
    // when told, one per buffer when "not available", one for the stream
    // when not served at all.
    size_t mostQueries;
};

constexpr int frames = 24;

class ProducerForm : public CameraApi, public testing::WithParamInterface<FormCase> {
protected:
    const char* bufferInfoForm() const override { return GetParam().form; }
};

TEST_P(ProducerForm, FramesComeIntactAndTheBuffersCycle) {
    const FormCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startTriggered(0));
    sim->resetCallLog();
    uint64_t previous = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const uint64_t number = takeVerifiedFrame();
        EXPECT_EQ(number, previous + 1);
        previous = number;
    }
    const auto queued = sim->callLog("DSQueueBuffer");
    for (const char* buffer : {"BUF1", "BUF2", "BUF3", "BUF4"}) {
        EXPECT_GE(countLines(queued, std::string("DSQueueBuffer DS1 ") + buffer + " = 0"), 1u) << buffer;
    }
    const auto queries = sim->callLog("DSGetBufferInfo");
    for (const char* command : {"cmd=7", "cmd=9"}) {
        size_t asked = 0;
        for (const std::string& line : queries) asked += line.find(std::string(" ") + command) != std::string::npos;
        EXPECT_LE(asked, c.mostQueries) << command;
        EXPECT_GE(asked, 1u) << command << " is asked at least once";
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachForm, ProducerForm,
    testing::Values(FormCase{"Full", "full", frames}, FormCase{"Uint64", "uint64", frames},
                    FormCase{"NotAvailable", "minimal", 4}, FormCase{"NotImplemented", "not-implemented", 1},
                    FormCase{"InvalidParameter", "invalid-parameter", 1}, FormCase{"Uint32", "uint32", 1}),
    [](const testing::TestParamInfo<FormCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace ApiTest
