// Order statistics of a set of measurements.
#pragma once

#include <cstddef>
#include <vector>

namespace Bench {

struct Summary {
    size_t count = 0;
    double min = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Nearest-rank percentiles; an empty set gives all zeros.
Summary summarize(std::vector<double> values);

}  // namespace Bench
