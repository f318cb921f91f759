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
    std::string allowedCpus;  // the processors this run may use, "0,1"
    // The system's load averages over 1, 5 and 15 minutes (/proc/loadavg),
    // before and after the rows: the machine may be shared.
    std::string loadBefore;
    std::string loadAfter;
};

// The machine now; loadBefore is left to the caller.
Machine describeMachine();
std::string loadAverages();
// A number with three significant figures, without exponent.
std::string formatNumber(double value);
void printTable(std::ostream& out, const Machine& machine, const std::vector<Row>& rows);
void writeJson(std::ostream& out, const Machine& machine, const std::vector<Row>& rows);

}  // namespace Bench
