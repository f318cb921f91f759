#include "bench/LiveCamera.h"

#include <cstdio>
#include <stdexcept>

#include "api/vantixcam.h"
#include "platform/ToolSupport.h"

namespace Bench {

namespace {

// The exports print their failure without a line end; end it so the table
// that follows starts on its own line.
void check(int result, const std::string& what) {
    if (result == 0) return;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    throw std::runtime_error(what + " failed");
}

// %g drops trailing zeros, so 100.0 is written as "100" and 29.97 stays "29.97".
void setNumber(const char* name, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    Platform::setEnvironmentVariable(name, text);
}

}  // namespace

void prepareEnvironment(const std::string& producerPath) {
    Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
    Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", producerPath.c_str());
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "5000");
    // Files written per call would measure the disk.
    Platform::setEnvironmentVariable("SIMCTI_TRACE_FILE", nullptr);
    Platform::setEnvironmentVariable("SIMCTI_CALL_LOG_FILE", nullptr);
    // Nor is the log kept in memory: it would charge each of the library's
    // producer calls with its formatting, which a real producer does not do.
    Platform::setEnvironmentVariable("SIMCTI_CALL_LOG", "0");
}

void applySimSettings(const SimSettings& settings) {
    setNumber("SIMCTI_WIDTH", settings.width);
    setNumber("SIMCTI_HEIGHT", settings.height);
    setNumber("SIMCTI_FRAME_RATE", settings.frameRate);
    setNumber("SIMCTI_EXPOSURE_US", settings.exposureMicroseconds);
    Platform::setEnvironmentVariable("SIMCTI_PIXEL_FORMAT", "Mono8");
}

LiveCamera::LiveCamera(bool passive) {
    // If this throws, the destructor doesn't run, so a session that never opened is not disposed.
    check(Corvane_Init(passive ? 1 : 0, 0), passive ? "Corvane_Init(1, 0)" : "Corvane_Init(0, 0)");
    live_ = true;
}

// An exception leaving a destructor would end the process, so a failed dispose is only printed.
LiveCamera::~LiveCamera() {
    try {
        dispose();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

void LiveCamera::set(const char* feature, const char* value) {
    check(Corvane_SetConfigration(feature, value), std::string("Corvane_SetConfigration(") + feature + ")");
}

void LiveCamera::useSoftwareTrigger() {
    set("TriggerMode", "On");
    set("TriggerSource", "Software");
}

void LiveCamera::start() {
    check(Corvane_CameraStart(), "Corvane_CameraStart");
    started_ = true;
}

// The flag is cleared before the check, so that a failed stop is not tried again by dispose.
void LiveCamera::stop() {
    started_ = false;
    check(Corvane_CameraStop(), "Corvane_CameraStop");
}

// Returns false instead of throwing, which lets callers count failures and go on.
bool LiveCamera::grab(void* destination, size_t length) {
    if (Corvane_SetTriggerSoftware(destination, static_cast<long long>(length)) == 0) return true;
    std::fputs("\n", stdout);
    return false;
}

// Does nothing on a second call. The result of the stop is ignored so that Corvane_Dispose is
// still reached, and live_ is cleared first so that the destructor won't repeat a dispose that
// threw.
void LiveCamera::dispose() {
    if (!live_) return;
    if (started_) {
        started_ = false;
        Corvane_CameraStop();
    }
    live_ = false;
    check(Corvane_Dispose(), "Corvane_Dispose");
}

}  // namespace Bench
