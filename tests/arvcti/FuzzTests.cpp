// arvcti.cti under the fuzzer, on Aravis's fake GigE Vision camera in this
// program's own network namespace.
#include "tests/arvcti/FakeCamera.h"
#include "tests/arvcti/PrivateNetwork.h"
#include "tests/arvcti/ProducerSession.h"
#include "tests/fuzz/FuzzRun.h"

namespace ProducerFuzz {
namespace {

// Each test gets its own camera process and a fuzzer whose chain is already open on it, so the
// test bodies only choose what to run.
class ArvCtiFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        ARVCTI_REQUIRE_PRIVATE_NETWORK();
        camera = std::make_unique<ArvCtiTest::FakeCameraProcess>();
        // A constructor cannot return a failure, so a camera that did not start shows only in the
        // test's result.
        if (HasFailure()) return;
        // Set before the chain is opened, so the producer can find the address.
        Platform::setEnvironmentVariable("ARVCTI_DEVICE", ArvCtiTest::cameraAddress);
        fuzzer = std::make_unique<Fuzzer>(ArvCtiTest::producerPath(), fuzzSeed());
        fuzzer->cameraWordsOnly();
        ASSERT_TRUE(fuzzer->openChain()) << problemsText(*fuzzer);
    }
    void TearDown() override {
        // The fuzzer goes first, while the camera it has open still runs.
        fuzzer.reset();
        camera.reset();
    }
    std::unique_ptr<ArvCtiTest::FakeCameraProcess> camera;
    std::unique_ptr<Fuzzer> fuzzer;
};

TEST_F(ArvCtiFuzz, EveryPortAnswersEachEdgeAsItMust) { expectEveryEdgeAnswered(*fuzzer); }

TEST_F(ArvCtiFuzz, EveryEntryPointForABoundedTime) { runBounded(*fuzzer); }

}  // namespace
}  // namespace ProducerFuzz
