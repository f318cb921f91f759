/*
 * Turns measured rows into a Markdown table and a JSON document. Both writers walk the same rows
 * in the same order and share the text helpers, so a target reads alike in each. A row with an
 * error leaves the loop body early in both and shows the error instead of figures. A limit of 0
 * means there is none: limit and ratio are then blank in the table and null in the JSON.
 */
#include "bench/Report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/Affinity.h"

namespace Bench {

// Stores the current load as loadAfter, so it has to be called once the rows are done.
Machine describeMachine() {
    Machine machine;
    machine.cores = std::thread::hardware_concurrency();
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind with position 0 tests for a prefix only. On a machine with several processors the
        // line repeats, and the first one is enough.
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) machine.cpu = line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    if (machine.cpu.empty()) machine.cpu = "unknown";
    // The comma goes in only once the text is non-empty: processors 0 and 2 give "0,2".
    for (int cpu : allowedCpus()) machine.allowedCpus += (machine.allowedCpus.empty() ? "" : ",") + std::to_string(cpu);
    machine.loadAfter = loadAverages();
    return machine;
}

// Keeps the first three fields as the kernel wrote them and ignores the rest of the line; a file
// that cannot be read gives "unknown".
std::string loadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// Picks the decimals from the magnitude: 1234.6 gives "1235", 12.34 gives "12.3", 1.234 gives
// "1.23" and 0.01234 gives "0.0123". Whole numbers take the first branch at any size, so 3 stays
// "3" and does not become "3.00".
std::string formatNumber(double value) {
    char text[64];
    double magnitude = std::fabs(value);
    if (magnitude >= 100 || value == std::floor(value)) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (magnitude >= 10) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else if (magnitude >= 1) {
        std::snprintf(text, sizeof text, "%.2f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g", value);
    }
    return text;
}

namespace {

std::string withUnit(double value, const std::string& unit) {
    return unit.empty() ? formatNumber(value) : formatNumber(value) + " " + unit;
}

std::string detailsText(const Row& row) {
    std::string text;
    for (const auto& detail : row.details) {
        if (!text.empty()) text += ", ";
        text += detail.name + " " + withUnit(detail.value, detail.unit);
    }
    return text;
}

// Joins the texts of all goals, met or not, with "; "; a row without goals gives an empty cell.
std::string targetText(const Row& row) {
    std::string text;
    for (const Goal& goal : row.goals) text += (text.empty() ? "" : "; ") + goal.text;
    return text;
}

// "met" when every goal is, else "missed:" and the goals missed.
std::string metText(const Row& row) {
    // Without goals the cell stays empty, since "met" would claim a check that did not take place.
    if (row.goals.empty()) return "";
    std::string missed;
    for (const Goal& goal : row.goals) {
        if (!goal.met) missed += (missed.empty() ? "" : "; ") + goal.text;
    }
    return missed.empty() ? "met" : "missed: " + missed;
}

}  // namespace

void printTable(std::ostream& out, const Machine& machine, const std::vector<Row>& rows) {
    out << "\nvantixcam benchmarks, " << machine.cores << " cores (" << machine.cpu << "), run on cpus "
        << machine.allowedCpus << "; load average (1, 5, 15 min) " << machine.loadBefore << " before, "
        << machine.loadAfter << " after\n\n";
    out << "| row | figure | limit (same run) | ratio | target | met | details |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const auto& row : rows) {
        out << "| " << row.title << " | ";
        if (!row.error.empty()) {
            // The blank cells keep this line at the header's seven columns, with the error under
            // details.
            out << "not measured | | | " << targetText(row) << " | | " << row.error << " |\n";
            continue;
        }
        out << withUnit(row.figure, row.unit) << " | ";
        if (row.limit > 0) out << withUnit(row.limit, row.unit) << " (" << row.limitName << ")";
        out << " | " << (row.limit > 0 ? formatNumber(row.ratio()) : "") << " | " << targetText(row) << " | "
            << metText(row) << " | " << detailsText(row) << " |\n";
    }
    out << "\nRatio = figure / limit. Absolute figures vary between machines; compare the ratios.\n";
}

void writeJson(std::ostream& out, const Machine& machine, const std::vector<Row>& rows) {
    // The formatted time takes 20 characters and a terminator; gmtime makes it UTC, as the Z says.
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    // In the order written, so that the file reads like the table.
    nlohmann::ordered_json document = {{"date", date},
                               {"machine",
                                {{"cores", machine.cores},
                                 {"cpu", machine.cpu},
                                 {"allowed_cpus", machine.allowedCpus},
                                 {"load_before", machine.loadBefore},
                                 {"load_after", machine.loadAfter}}},
                               {"rows", nlohmann::ordered_json::array()}};
    for (const Row& row : rows) {
        nlohmann::ordered_json entry = {{"key", row.key}, {"title", row.title}, {"unit", row.unit}};
        if (!row.error.empty()) {
            // An unmeasured row ends with key, title, unit and error, so a reader of the JSON must
            // not count on a figure.
            entry["error"] = row.error;
            document["rows"].push_back(entry);
            continue;
        }
        entry["figure"] = row.figure;
        // Non-finite numbers are written as null.
        entry["limit"] = row.limit > 0 ? nlohmann::ordered_json(row.limit) : nlohmann::ordered_json();
        entry["limit_name"] = row.limitName;
        entry["ratio"] = row.limit > 0 ? nlohmann::ordered_json(row.ratio()) : nlohmann::ordered_json();
        entry["target"] = targetText(row);
        bool allMet = true;
        for (const Goal& goal : row.goals) allMet = allMet && goal.met;
        // Null without goals: allMet starts as true and would report a pass for an empty list.
        entry["met"] = row.goals.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(allMet);
        entry["goals"] = nlohmann::ordered_json::array();
        for (const Goal& goal : row.goals) entry["goals"].push_back({{"goal", goal.text}, {"met", goal.met}});
        entry["details"] = nlohmann::ordered_json::object();
        for (const Detail& detail : row.details) {
            // The unit becomes part of the key, as in "min (ms)". Two details with the same name
            // and unit would share one entry, and the later value would win.
            entry["details"][detail.unit.empty() ? detail.name : detail.name + " (" + detail.unit + ")"] = detail.value;
        }
        if (row.sweep) {
            entry["sweep"] = {{"name", row.sweep->sweep},
                              {"x_name", row.sweep->xName},
                              {"x", row.sweep->x},
                              {"cpu_per_frame_us", row.sweep->cpuPerFrame},
                              {"direct_cpu_per_frame_us", row.sweep->directCpuPerFrame}};
        }
        document["rows"].push_back(entry);
    }
    out << document.dump(2) << "\n";
}

}  // namespace Bench
