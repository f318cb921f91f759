#include "bench/Report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

namespace Bench {

Machine describeMachine() {
    Machine machine;
    machine.cores = std::thread::hardware_concurrency();
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) machine.cpu = line.substr(line.find_first_not_of(' ', colon + 1));
            break;
        }
    }
    if (machine.cpu.empty()) machine.cpu = "unknown";
    return machine;
}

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

std::string jsonString(const std::string& value) {
    std::string out = "\"";
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

void printTable(std::ostream& out, const Machine& machine, const std::vector<Row>& rows) {
    out << "\nvantixcam benchmarks, " << machine.cores << " cores (" << machine.cpu << ")\n\n";
    out << "| row | figure | limit (same run) | ratio | target | met | details |\n";
    out << "|---|---|---|---|---|---|---|\n";
    for (const auto& row : rows) {
        out << "| " << row.title << " | ";
        if (!row.error.empty()) {
            out << "not measured | | | " << row.target << " | | " << row.error << " |\n";
            continue;
        }
        out << withUnit(row.figure, row.unit) << " | ";
        if (row.limit > 0) out << withUnit(row.limit, row.unit) << " (" << row.limitName << ")";
        out << " | " << (row.limit > 0 ? formatNumber(row.ratio()) : "") << " | " << row.target << " | "
            << (row.met ? (*row.met ? "yes" : "no") : "") << " | " << detailsText(row) << " |\n";
    }
    out << "\nRatio = figure / limit. Absolute figures vary between machines; compare the ratios.\n";
}

void writeJson(std::ostream& out, const Machine& machine, const std::vector<Row>& rows) {
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    out << "{\n  \"date\": " << jsonString(date) << ",\n";
    out << "  \"machine\": {\"cores\": " << machine.cores << ", \"cpu\": " << jsonString(machine.cpu) << "},\n";
    out << "  \"rows\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"key\": " << jsonString(row.key)
            << ", \"title\": " << jsonString(row.title) << ", \"unit\": " << jsonString(row.unit);
        if (!row.error.empty()) {
            out << ", \"error\": " << jsonString(row.error) << "}";
            continue;
        }
        out << ", \"figure\": " << jsonNumber(row.figure);
        if (row.limit > 0) {
            out << ", \"limit\": " << jsonNumber(row.limit) << ", \"limit_name\": " << jsonString(row.limitName)
                << ", \"ratio\": " << jsonNumber(row.ratio());
        } else {
            out << ", \"limit\": null, \"ratio\": null";
        }
        out << ", \"target\": " << jsonString(row.target)
            << ", \"met\": " << (row.met ? (*row.met ? "true" : "false") : "null") << ", \"details\": {";
        for (size_t d = 0; d < row.details.size(); ++d) {
            const Detail& detail = row.details[d];
            out << (d == 0 ? "" : ", ") << jsonString(detail.unit.empty() ? detail.name : detail.name + " (" + detail.unit + ")")
                << ": " << jsonNumber(detail.value);
        }
        out << "}}";
    }
    out << "\n  ]\n}\n";
}

}  // namespace Bench
