// Output of a run: one Markdown table on the standard output and the same
// rows as JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bench/Row.h"

namespace Bench {

struct Machine {
    unsigned cores = 0;
    std::string cpu;
};

Machine describeMachine();
// A number with three significant figures, without exponent.
std::string formatNumber(double value);
void printTable(std::ostream& out, const Machine& machine, const std::vector<Row>& rows);
void writeJson(std::ostream& out, const Machine& machine, const std::vector<Row>& rows);

}  // namespace Bench
