// Acquisition start and stop: the producer calls and the two started flags
// for each transition, the one recovery of a refused camera start, and the
// camera stop at teardown.
#include <gtest/gtest.h>

#include "tests/grabber/GrabberFixture.h"

using namespace Corvane;
using Lines = std::vector<std::string>;

namespace {

using Step = std::function<void(TestSupport::OnDemandGrabber&, SimCti::Client&)>;

// Drives a grabber on the simulated producer through start, stop and teardown, and compares the
// producer's call log, the two started flags and the error text. Each table case brings a fresh
// grabber into a state, clears the log, runs one action and checks what that action alone did.
// Faults are queued in the simulator as part of the starting state, so failures strike at a chosen
// producer call. Separate tests cover the recovery warning and the camera stop on destruction. The
// number below is GENTL_INFINITE as the call log prints it.
const std::string infinite = "18446744073709551615";
// The final number in a log line is the result code, so these two stand for successful commands;
// refused ones are spelled out in the table. withLabels fills in placeholders such as {PORT} and
// {DS}.
const char* const cameraStart = "GenapiExecuteCommand {PORT} \"AcquisitionStart\" = 0";
const char* const cameraStop = "GenapiExecuteCommand {PORT} \"AcquisitionStop\" = 0";

struct TransitionCase {
    const char* name;
    Step before;  // brings the grabber into the starting state; not checked
    Step action;
    Lines calls;  // every producer call of the action, in order
    bool dataStreamStarted;
    bool remoteDeviceStarted;
    std::string error;  // beginning of the message of the action's failure; empty: succeeds
};

// Captures by value, because the step runs long after this function has returned.
Step startWith(uint64_t count, bool controlRemoteDevice) {
    return [=](TestSupport::OnDemandGrabber& g, SimCti::Client&) { g.start(count, controlRemoteDevice); };
}
Step stopIt() {
    return [](TestSupport::OnDemandGrabber& g, SimCti::Client&) { g.stop(); };
}
Step nothing() {
    return [](TestSupport::OnDemandGrabber&, SimCti::Client&) {};
}
// The command is sent when the step runs, not when the table is built, so a fault queued after a
// start cannot hit that start.
Step fault(std::string command) {
    return [=](TestSupport::OnDemandGrabber&, SimCti::Client& sim) { sim.command(command); };
}
// Runs the steps in order. An exception from the first skips the second.
Step then(Step first, Step second) {
    return [=](TestSupport::OnDemandGrabber& g, SimCti::Client& sim) {
        first(g, sim);
        second(g, sim);
    };
}

class Transition : public TestSupport::GrabberFixture, public ::testing::WithParamInterface<TransitionCase> {};

// Both flags and the call list are checked after failures too, which pins down how far an action
// got before it threw.
TEST_P(Transition, MakesExactlyTheseCallsAndLeavesTheseFlags) {
    const TransitionCase& c = GetParam();
    build();
    // Done before the log is cleared, so the allocation calls do not appear among the expected
    // ones.
    grabber().allocateBuffers(4, 0);
    // Outside the try block: a failure while preparing the state fails the test instead of passing
    // for the action's error.
    c.before(grabber(), sim());
    sim().resetCallLog();
    sim().command("traces reset");
    std::string error;
    try {
        c.action(grabber(), sim());
    } catch (const std::exception& e) {
        error = e.what();
    }
    // An expected success is compared with the empty string, so an unexpected exception shows its
    // message. Comparing an empty beginning would accept any error.
    if (c.error.empty()) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
    // Compares the whole log, so an extra, missing or reordered call fails the case.
    EXPECT_EQ(sim().callLog(), withLabels(c.calls));
    EXPECT_EQ(impl().dataStreamStarted, c.dataStreamStarted);
    EXPECT_EQ(impl().remoteDeviceStarted, c.remoteDeviceStarted);
}

const std::string misuse = "invalid argument: camera has been started (controlRemoteDevice should be true)";

// The failure rows show the order of the steps. A start commands the camera before the data
// stream, so a failing stream start leaves only the camera flag set. A stop halts the stream
// first: if that fails both flags stay set, and if the camera stop fails only the camera flag
// remains. A refused camera start is answered by one stop and one more start; a second refusal is
// reported without touching the stream. A restart while acquiring stops and starts only the
// stream.
INSTANTIATE_TEST_SUITE_P(
    StartAndStop, Transition,
    ::testing::Values(
        TransitionCase{"StartOnANewGrabber", nothing(), startWith(GENTL_INFINITE, true),
                       {cameraStart, "DSStartAcquisition {DS} flags=0 count=" + infinite + " = 0"}, true, true, ""},
        TransitionCase{"RestartWhileAcquiring", startWith(GENTL_INFINITE, true), startWith(5, true),
                       {"DSStopAcquisition {DS} flags=1 = 0", "DSStartAcquisition {DS} flags=0 count=5 = 0"}, true,
                       true, ""},
        TransitionCase{"StartWithoutCameraAfterCameraStart", startWith(GENTL_INFINITE, true), startWith(3, false),
                       {}, true, true, misuse},
        TransitionCase{"StartWithoutCameraOnANewGrabber", nothing(), startWith(7, false),
                       {"DSStartAcquisition {DS} flags=0 count=7 = 0"}, true, false, ""},
        TransitionCase{"StopAfterStartWithoutCamera", startWith(7, false), stopIt(),
                       {"DSStopAcquisition {DS} flags=0 = 0"}, false, false, ""},
        TransitionCase{"StopAfterStart", startWith(GENTL_INFINITE, true), stopIt(),
                       {"DSStopAcquisition {DS} flags=0 = 0", cameraStop}, false, false, ""},
        TransitionCase{"SecondStop", then(startWith(GENTL_INFINITE, true), stopIt()), stopIt(),
                       {"DSStopAcquisition {DS} flags=0 = 0"}, false, false, ""},
        TransitionCase{"CameraStartRefusedOnce",
                       fault("fail GenapiExecuteCommand:AcquisitionStart 1 -10100 not now"),
                       startWith(GENTL_INFINITE, true),
                       {"GenapiExecuteCommand {PORT} \"AcquisitionStart\" = -10100", cameraStop, cameraStart,
                        "DSStartAcquisition {DS} flags=0 count=" + infinite + " = 0"},
                       true, true, ""},
        TransitionCase{"CameraStartRefusedTwice",
                       then(fault("fail GenapiExecuteCommand:AcquisitionStart 1 -10100 not now"),
                            fault("fail GenapiExecuteCommand:AcquisitionStart 2 -10100 still not")),
                       startWith(GENTL_INFINITE, true),
                       {"GenapiExecuteCommand {PORT} \"AcquisitionStart\" = -10100", cameraStop,
                        "GenapiExecuteCommand {PORT} \"AcquisitionStart\" = -10100"},
                       false, false, "GenTL error -10100"},
        TransitionCase{"StreamStartFailsAfterTheCameraStarted", fault("fail DSStartAcquisition 1 -1010 stream down"),
                       startWith(GENTL_INFINITE, true),
                       {cameraStart, "DSStartAcquisition {DS} flags=0 count=" + infinite + " = -1010"}, false, true,
                       "GenTL error -1010, stream down"},
        TransitionCase{"StreamStopFailsBeforeAnyFlagChanges", then(startWith(GENTL_INFINITE, true),
                                                                   fault("fail DSStopAcquisition 1 -1010 stuck")),
                       stopIt(), {"DSStopAcquisition {DS} flags=0 = -1010"}, true, true, "GenTL error -1010, stuck"},
        TransitionCase{"CameraStopFailsAfterTheStreamStopped",
                       then(startWith(GENTL_INFINITE, true),
                            fault("fail GenapiExecuteCommand:AcquisitionStop 1 -10100 stuck")),
                       stopIt(),
                       {"DSStopAcquisition {DS} flags=0 = 0", "GenapiExecuteCommand {PORT} \"AcquisitionStop\" = -10100"},
                       false, true, "GenTL error -10100"}),
    [](const auto& test) { return std::string(test.param.name); });

class Acquisition : public TestSupport::GrabberFixture {};

TEST_F(Acquisition, RefusedCameraStartLeavesOneWarningTrace) {
    build();
    sim().command("fail GenapiExecuteCommand:AcquisitionStart 1 -10100 not now");
    sim().command("traces reset");
    // Must not throw: only the first camera start is set to fail, and the retry succeeds.
    grabber().start(GENTL_INFINITE, true);
    const std::string traces = sim().command("traces");
    const std::string warning =
        "W Could not execute AcquisitionStart, try and recover by executing AcquisitionStop and AcquisitionStart "
        "again...";
    EXPECT_NE(traces.find(warning), std::string::npos) << traces;
    // First and last occurrence coincide only if the warning appears once. Both searches would
    // also agree on not found, which the check above rules out.
    EXPECT_EQ(traces.find(warning), traces.rfind(warning));
    grabber().stop();
}

TEST_F(Acquisition, TeardownStopsTheCameraFirstButOnlyWhenThisGrabberStartedIt) {
    // The second round checks that a grabber which never started the camera leaves it alone, since
    // something else may be running it.
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started" : "never started");
        build();
        if (started) grabber().start(GENTL_INFINITE, true);
        // The label is resolved while the grabber still exists; clearing the log afterwards leaves
        // only the calls made by destroy().
        const std::string stopLine = withLabels(cameraStop);
        sim().resetCallLog();
        destroy();
        const auto calls = sim().callLog();
        // Guards the front() calls below, which need at least one entry.
        ASSERT_FALSE(calls.empty());
        // Covers both rounds: the first call must be the camera stop after a start, and must be
        // something else without one.
        EXPECT_EQ(calls.front() == stopLine, started) << calls.front();
        // The check above sees only the first call; this one rules out a second stop, or a late
        // one in the round that never started.
        EXPECT_EQ(sim().callLog("GenapiExecuteCommand").size(), started ? 1u : 0u);
    }
}

}  // namespace
