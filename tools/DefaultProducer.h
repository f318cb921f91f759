// The simulated producer that the tools load when no other is named.
#pragma once

#include <string>

namespace GrabTool {

// simcti.cti beside the tool (a build folder), else where an installation
// keeps it relative to the tool's folder; the first path if neither exists.
std::string simulatedProducerPath();

}  // namespace GrabTool
