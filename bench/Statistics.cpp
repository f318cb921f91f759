/*
 * Sorts a copy of the values and reads the median and p99 from it by rank.
 */
#include "bench/Statistics.h"

#include <algorithm>
#include <cmath>

namespace Bench {

namespace {
// Needs a sorted, non-empty list. For 5 values, 0.5 gives ceil(2.5) = 3, the third smallest; ranks
// count from 1.
double rank(const std::vector<double>& sorted, double fraction) {
    auto index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    index = std::clamp<size_t>(index, 1, sorted.size());
    return sorted[index - 1];
}
}  // namespace

Summary summarize(std::vector<double> values) {
    Summary summary;
    if (values.empty()) return summary;
    std::sort(values.begin(), values.end());
    summary.count = values.size();
    summary.min = values.front();
    summary.median = rank(values, 0.5);
    summary.p99 = rank(values, 0.99);
    summary.max = values.back();
    return summary;
}

}  // namespace Bench
