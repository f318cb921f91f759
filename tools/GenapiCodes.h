// What the producers' GenApi error codes mean. The library's messages carry
// the number ("GenApi error code 3") and the producer's arguments; the tools
// add the code's meaning, as the simulated producer numbers its codes
// (docs/genapi-codes.md).
#pragma once

#include <cstdint>
#include <string>

namespace GrabTool {

// "value out of range" for 3; "" for a code without a known meaning.
std::string genapiCodeMeaning(int32_t code);

// The message with " (code N: meaning)" added after its "GenApi error code N";
// unchanged when it holds no such code or the code has no known meaning.
std::string explainGenapiCode(const std::string& message);

}  // namespace GrabTool
