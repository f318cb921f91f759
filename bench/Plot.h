// Small SVG plots of the sweeps: for each sweep, the ratio of the library to
// the direct client and the CPU time per frame of both, over the swept value.
#pragma once

#include <string>
#include <vector>

#include "bench/Row.h"

namespace Bench {

// Writes DIRECTORY/<sweep>.svg for every sweep among the measured rows and
// returns the files written; throws std::runtime_error when one cannot be.
std::vector<std::string> writeSweepPlots(const std::string& directory, const std::vector<Row>& rows);

}  // namespace Bench
