// Order statistics of a set of measurements, one definition for the grab tool
// and the benchmarks, so that both report the same median and 99th percentile
// of the same values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Percentile {

// The middle value of sorted values; the mean of the two middle ones for an
// even count (rounded towards zero for integers). 0 for no values.
template <typename T>
T median(const std::vector<T>& sorted) {
    if (sorted.empty()) return T{};
    const T& low = sorted[(sorted.size() - 1) / 2];
    const T& high = sorted[sorted.size() / 2];
    return low + (high - low) / 2;
}

// Nearest rank: the smallest value with `percent` % of the values at or below
// it. Integer arithmetic, so that 100 values give rank 99 for 99 %. 0 for no values.
template <typename T>
T nearestRank(const std::vector<T>& sorted, size_t percent) {
    if (sorted.empty()) return T{};
    const size_t rank = std::clamp<size_t>((percent * sorted.size() + 99) / 100, 1, sorted.size());
    return sorted[rank - 1];
}

template <typename T>
struct Summary {
    size_t count = 0;
    T min{};
    T median{};
    T p99{};
    T max{};
};

// All zeros for no values.
template <typename T>
Summary<T> summarizeSorted(const std::vector<T>& sorted) {
    Summary<T> summary;
    if (sorted.empty()) return summary;
    summary.count = sorted.size();
    summary.min = sorted.front();
    summary.median = median(sorted);
    summary.p99 = nearestRank(sorted, 99);
    summary.max = sorted.back();
    return summary;
}

template <typename T>
Summary<T> summarize(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return summarizeSorted(values);
}

}  // namespace Percentile
