// One line of the benchmark table: a figure beside the limit it is measured
// against in the same run.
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

struct Row {
    std::string key;        // stable name, for comparing JSON files of two runs
    std::string title;
    std::string unit;       // of both figure and limit
    double figure = 0;
    std::string limitName;  // what the limit is
    double limit = 0;       // 0 when there is none
    std::string target;
    std::optional<bool> met;
    std::vector<Detail> details;
    std::string error;      // non-empty when the row could not be measured

    // figure / limit; 0 when there is no limit.
    double ratio() const { return limit > 0 ? figure / limit : 0; }
};

}  // namespace Bench
