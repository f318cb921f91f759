// The bounded run of the fuzzer shared by both producers' test programs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "tests/fuzz/ProducerFuzzer.h"

namespace ProducerFuzz {

// The sanitizer build that finds the most runs longest; the others run a
// short while (VANTIX_FUZZ_DEFAULT_SECONDS, from the build).
inline std::chrono::milliseconds fuzzDuration() {
    const auto seconds = Platform::environmentVariable("VANTIX_FUZZ_SECONDS");
    return std::chrono::milliseconds(
        static_cast<long long>(1000 * std::stod(seconds.value_or(VANTIX_FUZZ_DEFAULT_SECONDS))));
}

inline uint32_t fuzzSeed() {
    const auto seed = Platform::environmentVariable("VANTIX_FUZZ_SEED");
    return static_cast<uint32_t>(std::stoul(seed.value_or("20270103")));
}

inline std::string problemsText(const Fuzzer& fuzzer) {
    std::string text;
    for (const std::string& problem : fuzzer.problems()) text += problem + "\n";
    return text;
}

// Every module's port at each edge of the table: what each must answer.
inline void expectEveryEdgeAnswered(Fuzzer& fuzzer) {
    size_t edges = 0;
    for (void* port : fuzzer.modules()) {
        const auto table = fuzzer.portEdges(port);
        // The address-space edges and at least one register: the XML was read.
        EXPECT_GT(table.size(), 12u);
        edges += table.size();
        fuzzer.runPortEdges(port);
    }
    EXPECT_EQ(problemsText(fuzzer), "");
    std::printf("%zu port edges on %zu ports\n", edges, fuzzer.modules().size());
}

inline void runBounded(Fuzzer& fuzzer) {
    fuzzer.runTable();
    EXPECT_EQ(problemsText(fuzzer), "") << "in the table";
    const uint64_t calls = fuzzer.runRandom(fuzzDuration());
    EXPECT_EQ(problemsText(fuzzer), "") << "with seed " << fuzzSeed();
    std::printf("%llu random calls in %.0f s, seed %u\n", static_cast<unsigned long long>(calls),
                fuzzDuration().count() / 1000.0, fuzzSeed());
}

}  // namespace ProducerFuzz
