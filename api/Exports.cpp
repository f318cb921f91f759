// The twelve exports. Each runs its body in one guarded region: any error is
// printed on the standard output with "%s" (no line end) and -1 returned.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api/ErrorMessage.h"
#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "api/LiveState.h"
#include "api/LiveStateUse.h"
#include "api/ModuleState.h"
#include "api/vantixcam.h"
#include "gentl/Errors.h"
#include "platform/Export.h"
#include "platform/Platform.h"

using Corvane::ModuleKind;
using Vantix::LiveState;
using Vantix::LiveStateUse;
using Vantix::moduleState;

namespace {

// Must run on both failure paths of guarded. The flush is needed because the text carries no line
// end, so a buffered stream could hold it back.
void report(const char* message) {
    std::printf("%s", message);
    std::fflush(stdout);
}

template <typename Body>
int guarded(Body&& body) {
    try {
        body();
        return 0;
    } catch (const std::exception& error) {
        report(Vantix::errorMessage(error, moduleState.genapiDetails.load()).c_str());
    } catch (...) {
        // Nothing may escape to the host, not even an error of another family.
        report("unknown error");
    }
    return -1;
}

using ChangeGuard = std::lock_guard<Platform::Mutex>;

// Throws, so it may be called only inside a guarded body. A null name in Corvane_GetConfigration
// gives "Corvane_GetConfigration: feature name is null".
void requireText(const char* exportName, const char* what, const char* text) {
    if (text == nullptr) throw Corvane::client_error(std::string(exportName) + ": " + what + " is null");
}

int initialise(int passiveMode, std::optional<int> useStartCycle) {
    return guarded([&] {
        ChangeGuard changing(moduleState.changes);
        {
            std::lock_guard<Platform::Mutex> guard(moduleState.access);
            if (moduleState.liveState != nullptr) {
                throw Corvane::client_error(
                    "Corvane_Init: a live state exists already (call Corvane_Dispose first)");
            }
        }
        const uint64_t frameTimeout = Vantix::frameTimeoutMilliseconds(
            Platform::environmentVariable(Vantix::frameTimeoutVariable), passiveMode == 0);
        const bool genapiDetails =
            Vantix::genapiDetailsWanted(Platform::environmentVariable(Vantix::genapiDetailsVariable));
        // Before the build, so that the build's own failure is told as asked.
        moduleState.genapiDetails.store(genapiDetails);
        auto state = std::make_unique<LiveState>(frameTimeout);
        moduleState.passiveMode.store(passiveMode);
        if (useStartCycle) moduleState.useStartCycle.store(*useStartCycle);
        std::lock_guard<Platform::Mutex> guard(moduleState.access);
        moduleState.liveState = state.release();
    });
}

template <ModuleKind Kind>
int setFeature(const char* exportName, const char* name, const char* value) {
    return guarded([&] {
        const LiveStateUse use(exportName);
        LiveState& state = use.state();
        requireText(exportName, "feature name", name);
        requireText(exportName, "value", value);
        state.grabber.setFeatureString<Kind>(name, value);
    });
}

}  // namespace

VANTIX_LIBRARY_EXPORT int Corvane_Init(int passiveMode) { return initialise(passiveMode, std::nullopt); }

VANTIX_LIBRARY_EXPORT int Corvane_Init(int passiveMode, int useStartCycle) {
    return initialise(passiveMode, useStartCycle);
}

VANTIX_LIBRARY_EXPORT int Corvane_Dispose() {
    return guarded([] {
        ChangeGuard changing(moduleState.changes);
        std::unique_ptr<LiveState> state;
        {
            // From here on no new call reaches the live state.
            std::lock_guard<Platform::Mutex> guard(moduleState.access);
            state.reset(moduleState.liveState);
            moduleState.liveState = nullptr;
        }
        if (!state) return;
        // Frame calls waiting on other threads end now; then the calls still
        // inside are waited for, so nothing is freed under them.
        state->stopWorker();
        {
            std::unique_lock<Platform::Mutex> guard(moduleState.access);
            moduleState.callLeft.wait(guard, [] { return moduleState.callsInside == 0; });
        }
        // The live state counts as gone whatever fails; the first failure
        // is reported after every step has run.
        const std::exception_ptr failure = state->closeAll();
        state.reset();
        if (failure) std::rethrow_exception(failure);
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_CameraStart() {
    return guarded([] {
        // Taken before LiveStateUse, here and in Corvane_CameraStop. The other way round, a call
        // counted as inside would wait for changes while Corvane_Dispose holds it and waits for
        // that call to leave.
        ChangeGuard changing(moduleState.changes);
        const LiveStateUse use("Corvane_CameraStart");
        LiveState& state = use.state();
        if (state.acquiring()) {
            throw Corvane::client_error(
                "Corvane_CameraStart: the camera is started already (call Corvane_CameraStop first)");
        }
        // The buffers come first and the worker last, so a failure in either earlier step leaves
        // no worker running.
        state.prepareBuffers();
        state.grabber.start(GENTL_INFINITE, true);
        state.startWorker();
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_CameraStop() {
    return guarded([] {
        ChangeGuard changing(moduleState.changes);
        const LiveStateUse use("Corvane_CameraStop");
        LiveState& state = use.state();
        const bool workerRan = state.acquiring();
        state.stopWorker();
        if (workerRan) {
            // The stop's cancel, with its trace, as a trace consumer follows
            // a stop; the worker has ended, so it finds no wait to kill.
            try {
                state.grabber.cancelPop();
            } catch (...) {
                // Like every error of the worker's stop, dropped.
            }
        }
        state.grabber.stop();
    });
}

// Holds no lock while it waits: feature calls go ahead meanwhile, and
// Corvane_CameraStop or Corvane_Dispose on another thread end the wait.
VANTIX_LIBRARY_EXPORT int Corvane_SetTriggerSoftware(void* destination, long long length) {
    return guarded([&] {
        const LiveStateUse use("Corvane_SetTriggerSoftware");
        LiveState::FrameCommand command = LiveState::FrameCommand::None;
        // Passive mode sends no command and only waits for a frame, whatever useStartCycle holds.
        // Otherwise a nonzero useStartCycle selects StartCycle, and 0 selects TriggerSoftware.
        if (moduleState.passiveMode.load() == 0) {
            command = moduleState.useStartCycle.load() != 0 ? LiveState::FrameCommand::StartCycle
                                                            : LiveState::FrameCommand::TriggerSoftware;
        }
        use.state().frameCall(destination, length, command);
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_SetExposureTime(double exposure) {
    return guarded([&] {
        const LiveStateUse use("Corvane_SetExposureTime");
        // Passive mode leaves the camera's exposure alone and reports success, even for a value
        // that is not finite.
        if (moduleState.passiveMode.load() != 0) return;
        // Made before the finite check so that the message can quote the value, such as "inf". Six
        // significant digits are sent: 12345.678 goes out as "12345.7".
        const std::string text = Vantix::exposureText(exposure);
        if (!std::isfinite(exposure)) {
            throw Corvane::client_error("Corvane_SetExposureTime: " + text + " is not a finite exposure time");
        }
        use.state().grabber.setFeatureString<ModuleKind::RemoteDevice>("ExposureTime", text);
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_SetConfigration(const char* name, const char* value) {
    return setFeature<ModuleKind::RemoteDevice>("Corvane_SetConfigration", name, value);
}

VANTIX_LIBRARY_EXPORT int Corvane_SetConfigration(const char* name, int value) {
    // The temporary string lives until setFeature has returned, so the pointer stays valid for the
    // whole call.
    return setFeature<ModuleKind::RemoteDevice>("Corvane_SetConfigration", name,
                                                Vantix::decimalText(value).c_str());
}

VANTIX_LIBRARY_EXPORT int Corvane_SetCardConfigration(const char* name, const char* value) {
    return setFeature<ModuleKind::Device>("Corvane_SetCardConfigration", name, value);
}

VANTIX_LIBRARY_EXPORT int Corvane_SetCardConfigration(const char* name, int value) {
    return setFeature<ModuleKind::Device>("Corvane_SetCardConfigration", name,
                                          Vantix::decimalText(value).c_str());
}

VANTIX_LIBRARY_EXPORT int Corvane_GetConfigration(const char* name, char* destination) {
    return guarded([&] {
        const LiveStateUse use("Corvane_GetConfigration");
        requireText("Corvane_GetConfigration", "feature name", name);
        if (destination == nullptr) throw Corvane::client_error("Corvane_GetConfigration: destination is null");
        // Read in full before destination is touched, so a failed read leaves the host's memory
        // unchanged.
        const std::string value = use.state().grabber.getFeatureString<ModuleKind::RemoteDevice>(name);
        // The closing zero is copied too: "250" writes four bytes.
        std::memcpy(destination, value.c_str(), value.size() + 1);
    });
}
