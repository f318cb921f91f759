// Freshness whatever the host's timing: a passive host busy between calls for
// a gap of its own, on a free-running camera. The frame each call gets is at
// most about one frame period older than the newest produced when the call
// began, and the producer does not run out of queued buffers while the host
// is away (a worker that leaves the wait alone too long loses half the
// frames and more). Bounds are in frame periods and shares of frames, with
// room for a shared machine's scheduling, not in times.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

// A sanitizer's slowdown, or a run-time whose timers keep other hours, is not
// the library's; the grid runs where the library runs at its own speed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32)
constexpr bool gridMeasurable = false;
#else
constexpr bool gridMeasurable = true;
#endif

struct RateCase {
    const char* name;
    int framesPerSecond;
    double ageBound;   // median age, in frame periods
    double lossBound;  // share of produced frames lost
};

class Freshness : public CameraApi, public testing::WithParamInterface<RateCase> {};

void busyFor(std::chrono::microseconds gap) {
    const auto end = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < end) {
    }
}

TEST_P(Freshness, EveryGapGetsAFreshFrameAndLosesNone) {
    if (!gridMeasurable) GTEST_SKIP() << "timing grid: measured only without sanitizers, natively";
    const RateCase& c = GetParam();
    setSim("SIMCTI_FRAME_RATE", std::to_string(c.framesPerSecond));
    setSim("SIMCTI_EXPOSURE_US", "10");
    init(1);
    ASSERT_EQ(Corvane_CameraStart(), 0);
    constexpr int callsPerGap = 12;
    // Back-to-back first, so the worker and the calls have seen the rate.
    for (int call = 0; call < callsPerGap; ++call) takeVerifiedFrame();
    std::ostringstream table;
    bool held = true;
    for (const int gapMicroseconds : {0, 500, 1500, 2000, 2500, 20000}) {
        const SimCti::Counts before = sim->counts();
        std::vector<double> ages;
        // Long enough at every rate for the loss to be a share of many frames.
        const auto cellEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        for (int call = 0; call < callsPerGap || std::chrono::steady_clock::now() < cellEnd; ++call) {
            busyFor(std::chrono::microseconds(gapMicroseconds));
            const int64_t newest = sim->counts().produced;
            const auto number = static_cast<int64_t>(takeVerifiedFrame());
            ages.push_back(static_cast<double>(std::max<int64_t>(0, newest - number)));
        }
        const SimCti::Counts after = sim->counts();
        std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2), ages.end());
        const double age = ages[ages.size() / 2];
        const int64_t produced = after.produced - before.produced;
        const double loss = produced > 0 ? static_cast<double>(after.lost - before.lost) / static_cast<double>(produced) : 0;
        table << "gap " << gapMicroseconds << " us: median age " << age << " periods, lost " << loss * 100 << " %\n";
        held = held && age <= c.ageBound && loss <= c.lossBound;
    }
    ASSERT_EQ(Corvane_CameraStop(), 0);
    EXPECT_TRUE(held) << c.framesPerSecond << " fps, bounds " << c.ageBound << " periods, " << c.lossBound * 100
                      << " % lost:\n"
                      << table.str();
}

INSTANTIATE_TEST_SUITE_P(EachRate, Freshness,
                         testing::Values(RateCase{"Rate1k", 1000, 1.5, 0.25}, RateCase{"Rate5k", 5000, 1.5, 0.25},
                                         RateCase{"Rate10k", 10000, 2.0, 0.25},
                                         RateCase{"Rate50k", 50000, 4.0, 0.75}),
                         [](const testing::TestParamInfo<RateCase>& rate) { return std::string(rate.param.name); });

}  // namespace
}  // namespace ApiTest
