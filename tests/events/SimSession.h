// Test support shared by the event and grabber tests: the simulated producer
// reset to its defaults (plus chosen settings) before a GenTL loads it, and
// small helpers to read its call log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gentl/GenTL.h"
#include "sim/SimClient.h"

namespace TestSupport {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The producer's label of a handle, e.g. "DS1".
inline std::string label(SimCti::Client& sim, const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return sim.command(std::string("label ") + text);
}

// The entry-point names of log lines, in order.
inline std::vector<std::string> entryPoints(const std::vector<std::string>& log) {
    std::vector<std::string> names;
    for (const std::string& line : log) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Calls of the log whose entry point is in `wanted`, in order.
inline std::vector<std::string> only(const std::vector<std::string>& log, const std::vector<std::string>& wanted) {
    std::vector<std::string> selected;
    for (const std::string& line : log) {
        const std::string name = line.substr(0, line.find(' '));
        for (const std::string& w : wanted) {
            if (name == w) {
                selected.push_back(line);
                break;
            }
        }
    }
    return selected;
}

// Waits for a condition that another thread brings about. The limit only
// guards against a hang; reaching it fails the test.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A simulated producer in its default state with some settings changed,
// then loaded by a shared GenTL as the live state loads it.
class SimSession {
public:
    explicit SimSession(const Settings& settings = {}) {
        sim.reset();
        for (const auto& [name, value] : settings) sim.command("set " + name + " " + value);
        gentl = std::make_unique<Corvane::GenTL>(SimCti::defaultPath(), true);
    }

    SimCti::Client sim;
    std::unique_ptr<Corvane::GenTL> gentl;
};

}  // namespace TestSupport
