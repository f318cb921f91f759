// A GenTL on the simulated producer, with the producer's view beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "sim/SimClient.h"
#include "tests/TextLines.h"

namespace GenTLTests {

// Gives binding tests a GenTL on the simulated producer plus a client that reads the producer's
// traces and call log. Setup clears both records after construction, so a test sees only what it
// caused itself. The chain helpers open handles parent first and close them child first, with null
// marking a level that was not opened.
inline std::string decimal(const void* handle) { return std::to_string(reinterpret_cast<uintptr_t>(handle)); }

class SimGenTL : public testing::Test {
protected:
    SimCti::Client sim;
    std::unique_ptr<Corvane::GenTL> gentl;

    void SetUp() override {
        // The simulation is reset before the binding exists, so the GenTL starts from a fresh
        // producer.
        sim.reset();
        // shared() is virtual and is asked here rather than in a constructor, so a derived
        // fixture's override takes effect.
        gentl = std::make_unique<Corvane::GenTL>(SimCti::defaultPath(), shared());
        sim.command("traces reset");
        sim.resetCallLog();
    }
    // Destroys the binding while the client is still alive.
    void TearDown() override { gentl.reset(); }
    virtual bool shared() const { return true; }

    // The rendered trace messages that mention the registry (" // ").
    std::vector<std::string> registryTraces() {
        std::vector<std::string> selected;
        for (const std::string& line : TestSupport::textLines(sim.command("traces"))) {
            if (line.find(" // ") != std::string::npos) selected.push_back(line);
        }
        return selected;
    }
    size_t calls(const std::string& entryPoint) { return sim.callLog(entryPoint).size(); }
};

// The first interface, device and data stream of the simulated card.
struct Chain {
    TL_HANDLE tl = nullptr;
    std::string ifID;
    IF_HANDLE ifh = nullptr;
    std::string devID;
    DEV_HANDLE dev = nullptr;
    std::string dsID;
    DS_HANDLE ds = nullptr;
};

// Opens as far as `depth` (1 transport layer ... 4 data stream).
inline Chain openChain(Corvane::GenTL& gentl, int depth = 4, DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
    Chain c;
    c.tl = gentl.tlOpen();
    if (depth < 2) return c;
    // The list is refreshed before index 0 is asked for, since identifiers come from the last
    // update; the device level below does the same.
    gentl.tlUpdateInterfaceList(c.tl, 1000);
    c.ifID = gentl.tlGetInterfaceID(c.tl, 0);
    c.ifh = gentl.tlOpenInterface(c.tl, c.ifID);
    if (depth < 3) return c;
    gentl.ifUpdateDeviceList(c.ifh, 1000);
    c.devID = gentl.ifGetDeviceID(c.ifh, 0);
    c.dev = gentl.ifOpenDevice(c.ifh, c.devID, flags);
    if (depth < 4) return c;
    c.dsID = gentl.devGetDataStreamID(c.dev, 0);
    c.ds = gentl.devOpenDataStream(c.dev, c.dsID);
    return c;
}

inline void closeChain(Corvane::GenTL& gentl, const Chain& c) {
    // Takes handles from any depth of openChain. The Chain is const and keeps its old values, so
    // it must not be closed twice.
    if (c.ds != nullptr) gentl.dsClose(c.ds);
    if (c.dev != nullptr) gentl.devClose(c.dev);
    if (c.ifh != nullptr) gentl.ifClose(c.ifh);
    if (c.tl != nullptr) gentl.tlClose(c.tl);
}

}  // namespace GenTLTests
