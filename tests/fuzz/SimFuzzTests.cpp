// The simulated producer under the fuzzer.
#include "sim/SimClient.h"
#include "tests/fuzz/FuzzRun.h"

namespace ProducerFuzz {
namespace {

class SimFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        control.reset();
        fuzzer = std::make_unique<Fuzzer>(SimCti::defaultPath(), fuzzSeed());
        // A failed assertion in SetUp keeps the test body from running, so neither test works on a
        // chain that did not open.
        ASSERT_TRUE(fuzzer->openChain()) << problemsText(*fuzzer);
    }
    void TearDown() override {
        // The fuzzer goes first, so the control is reset only when no fuzzer is left.
        fuzzer.reset();
        control.reset();
    }
    SimCti::Client control;
    std::unique_ptr<Fuzzer> fuzzer;
};

TEST_F(SimFuzz, EveryPortAnswersEachEdgeAsItMust) { expectEveryEdgeAnswered(*fuzzer); }

TEST_F(SimFuzz, EveryEntryPointForABoundedTime) { runBounded(*fuzzer); }

}  // namespace
}  // namespace ProducerFuzz
