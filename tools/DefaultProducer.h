// Which producer a tool has the library load, and how it tells the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace GrabTool {

// simcti.cti beside the tool (a build folder), else where an installation
// keeps it relative to the tool's folder; the first path if neither exists.
std::string simulatedProducerPath();

// The producer the library will load, and why.
struct ProducerChoice {
    std::string path;
    std::string reason;
    bool fromEnvironment = false;
};

// --producer, else the one the CORVANE_* variables name, else the simulated
// one; `environmentOnly` (--producer-from-env) never falls back to it.
// Throws when the variables name no usable producer.
ProducerChoice chooseProducer(const std::string& producerOption, bool environmentOnly);

// Tells the library which producer to load and how long a frame may take,
// through the variables it reads in Corvane_Init.
void configureLibrary(const ProducerChoice& producer, std::optional<int64_t> frameTimeoutMs);

}  // namespace GrabTool
