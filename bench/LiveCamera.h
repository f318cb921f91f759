// The library as a host sees it: its exports, driving the simulated camera.
#pragma once

#include <cstddef>
#include <string>

namespace Bench {

// What the simulated camera is to be at the producer's next initialisation.
struct SimSettings {
    int width = 640;
    int height = 480;
    double frameRate = 100;  // free run, frames per second
    int exposureMicroseconds = 1000;
};

// Points the library at the simulated producer next to this program and
// bounds every frame wait, so that no measurement can hang.
void prepareEnvironment(const std::string& producerPath);
// Writes the SIMCTI_* variables; the next Corvane_Init sees them.
void applySimSettings(const SimSettings& settings);

// One live state, from Corvane_Init to Corvane_Dispose. Every failing export
// throws std::runtime_error naming it (the library prints its own message).
class LiveCamera {
public:
    explicit LiveCamera(bool passive);
    ~LiveCamera();
    LiveCamera(const LiveCamera&) = delete;
    LiveCamera& operator=(const LiveCamera&) = delete;

    void set(const char* feature, const char* value);
    // Triggered acquisition: one frame per software trigger (or push).
    void useSoftwareTrigger();
    void start();
    void stop();
    // Corvane_SetTriggerSoftware; false when it failed.
    bool grab(void* destination, size_t length);
    void dispose();

private:
    bool live_ = false;
    bool started_ = false;
};

}  // namespace Bench
