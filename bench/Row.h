// One line of the benchmark table: a figure beside the limit it is measured
// against in the same run, and the goals it is held to.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Bench {

struct Detail {
    std::string name;
    double value = 0;
    std::string unit;
};

struct Goal {
    std::string text;
    bool met = false;
};

// A row that is one point of a sweep (frame size or frame rate), for its plot.
struct SweepPoint {
    std::string sweep;  // names the plot file
    std::string title;  // of the plot
    std::string xName;  // the swept quantity, with its unit
    double x = 0;
    double goalRatio = 0;          // the ratio the row must reach
    double cpuPerFrame = 0;        // us, whole process, the library
    double directCpuPerFrame = 0;  // us, whole process, the direct client
};

struct Row {
    std::string key;        // stable name, for comparing JSON files of two runs
    std::string title;
    std::string unit;       // of both figure and limit
    double figure = 0;
    std::string limitName;  // what the limit is
    double limit = 0;       // 0 when there is none
    std::vector<Goal> goals;
    std::vector<Detail> details;
    std::optional<SweepPoint> sweep;
    std::string error;      // non-empty when the row could not be measured

    // figure / limit; 0 when there is no limit.
    double ratio() const { return limit > 0 ? figure / limit : 0; }
};

}  // namespace Bench
