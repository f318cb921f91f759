// The twelve exports. Each runs its body in one guarded region: any error is
// printed on the standard output with "%s" (no line end) and -1 returned.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "api/FeatureText.h"
#include "api/FrameTimeout.h"
#include "api/LiveState.h"
#include "api/ModuleState.h"
#include "api/vantixcam.h"
#include "gentl/Errors.h"
#include "platform/Export.h"
#include "platform/Platform.h"

using Corvane::ModuleKind;
using Vantix::LiveState;
using Vantix::moduleState;

namespace {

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
        report(error.what());
    } catch (...) {
        // Nothing may escape to the host, not even an error of another family.
        report("unknown error");
    }
    return -1;
}

LiveState& liveStateFor(const char* exportName) {
    if (moduleState.liveState == nullptr) {
        throw Corvane::client_error(std::string(exportName) + ": no live state (call Corvane_Init first)");
    }
    return *moduleState.liveState;
}

void requireText(const char* exportName, const char* what, const char* text) {
    if (text == nullptr) throw Corvane::client_error(std::string(exportName) + ": " + what + " is null");
}

int initialise(int passiveMode, std::optional<int> useStartCycle) {
    return guarded([&] {
        if (moduleState.liveState != nullptr) {
            throw Corvane::client_error(
                "Corvane_Init: a live state exists already (call Corvane_Dispose first)");
        }
        const uint32_t frameTimeout = Vantix::frameTimeoutMilliseconds(
            Platform::environmentVariable(Vantix::frameTimeoutVariable), passiveMode == 0);
        auto state = std::make_unique<LiveState>(frameTimeout);
        moduleState.frameAddress.store(nullptr);
        moduleState.frameReady.store(false);
        moduleState.liveState = state.release();
        moduleState.passiveMode = passiveMode;
        if (useStartCycle) moduleState.useStartCycle = *useStartCycle;
    });
}

template <ModuleKind Kind>
int setFeature(const char* exportName, const char* name, const char* value) {
    return guarded([&] {
        LiveState& state = liveStateFor(exportName);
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
        moduleState.frameAddress.store(nullptr);
        std::unique_ptr<LiveState> state(moduleState.liveState);
        moduleState.liveState = nullptr;
        if (!state) return;
        // The live state counts as gone even when its frame cannot be given
        // back; the error is reported after everything is closed.
        std::exception_ptr failure;
        try {
            state->stopWorker();
            state->giveBackHeldBuffer();
        } catch (...) {
            failure = std::current_exception();
        }
        state.reset();
        // The worker has been joined: nothing can publish a frame of the
        // disposed live state any more.
        moduleState.frameAddress.store(nullptr);
        moduleState.frameReady.store(false);
        if (failure) std::rethrow_exception(failure);
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_CameraStart() {
    return guarded([] {
        LiveState& state = liveStateFor("Corvane_CameraStart");
        if (state.acquiring()) {
            throw Corvane::client_error(
                "Corvane_CameraStart: the camera is started already (call Corvane_CameraStop first)");
        }
        state.grabber.start(GENTL_INFINITE, true);
        state.startWorker();
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_CameraStop() {
    return guarded([] {
        LiveState& state = liveStateFor("Corvane_CameraStop");
        state.stopWorker();
        state.grabber.stop();
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_SetTriggerSoftware(void* destination, long long length) {
    return guarded([&] {
        LiveState& state = liveStateFor("Corvane_SetTriggerSoftware");
        state.checkFrameRequest(destination, length);
        state.checkFrameAvailable();
        if (moduleState.passiveMode == 0) {
            if (moduleState.useStartCycle != 0) {
                state.grabber.executeFeature<ModuleKind::Device>("StartCycle");
            } else {
                state.grabber.executeFeature<ModuleKind::RemoteDevice>("TriggerSoftware");
            }
        }
        state.takeFrame(destination, static_cast<size_t>(length));
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_SetExposureTime(double exposure) {
    return guarded([&] {
        LiveState& state = liveStateFor("Corvane_SetExposureTime");
        if (moduleState.passiveMode != 0) return;
        const std::string text = Vantix::exposureText(exposure);
        if (!std::isfinite(exposure)) {
            throw Corvane::client_error("Corvane_SetExposureTime: " + text + " is not a finite exposure time");
        }
        state.grabber.setFeatureString<ModuleKind::RemoteDevice>("ExposureTime", text);
    });
}

VANTIX_LIBRARY_EXPORT int Corvane_SetConfigration(const char* name, const char* value) {
    return setFeature<ModuleKind::RemoteDevice>("Corvane_SetConfigration", name, value);
}

VANTIX_LIBRARY_EXPORT int Corvane_SetConfigration(const char* name, int value) {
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
        LiveState& state = liveStateFor("Corvane_GetConfigration");
        requireText("Corvane_GetConfigration", "feature name", name);
        if (destination == nullptr) throw Corvane::client_error("Corvane_GetConfigration: destination is null");
        const std::string value = state.grabber.getFeatureString<ModuleKind::RemoteDevice>(name);
        std::memcpy(destination, value.c_str(), value.size() + 1);
    });
}
