// The camera as the view drives it: through the library's exports, with one
// grabbing thread that requests frames back to back while acquiring and hands
// each to the frame store. The page's calls (start, stop, features) run
// between frame calls; Stop ends a waiting frame call at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/GrabOptions.h"
#include "tools/ImageFormat.h"
#include "tools/view/FrameStore.h"
#include "tools/view/LibraryCalls.h"

namespace ViewTool {

struct CameraStatus {
    bool acquiring = false;
    std::optional<GrabTool::ImageFormat> format;  // of the current or last run
    uint64_t frames = 0;  // received since the tool began
    uint64_t lost = 0;    // frame calls that ended without a frame while acquiring
    double frameRate = 0;  // frames per second over the last second
    double latencyMedianMs = 0;  // of the frame calls of the last second
    double latencyMaxMs = 0;
    std::string lastFrameError;
    // Why the camera is not acquiring: the library's message when the last
    // start failed, or that Stop stopped it; "" while it acquires.
    std::string stopReason;
};

class Camera {
public:
    Camera(GrabTool::Mode mode, bool triggerSetup, FrameStore& store);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Corvane_Init and the trigger set-up; "" or what failed.
    std::string open();
    // Stops, puts TriggerMode back as it was, and disposes of the live state.
    void close();

    CallResult start();
    CallResult stop();
    // Sets the exposure and reads it back into *readBack.
    CallResult setExposure(double exposure, std::string* readBack);
    CallResult readFeature(const std::string& name, std::string* value);
    CallResult writeFeature(bool card, const std::string& name, const std::string& value);
    // Writes PixelFormat, stopping the camera for the write and starting it
    // again if it ran (the camera takes no new format while it acquires).
    CallResult setPixelFormat(const std::string& name);

    CameraStatus status();
    // The camera's feature names if its producer lists them, else none.
    const std::vector<std::string>& featureNames() const { return featureNames_; }

private:
    void grabLoop();
    // The frame's number.
    uint64_t frameReceived(int64_t latencyNanoseconds);
    void frameFailed(const std::string& message);
    // Keeps why a start failed, for the page; returns the result.
    CallResult startFailed(CallResult result);

    const GrabTool::Mode mode_;
    const bool triggerSetup_;
    FrameStore& store_;
    LibraryCalls calls_;
    std::vector<std::string> featureNames_;
    bool opened_ = false;
    std::string triggerModeBefore_;

    // Start and stop one at a time.
    std::mutex control_;
    std::atomic<bool> acquiring_{false};

    // Shared with the grabbing thread.
    std::mutex stateLock_;
    std::condition_variable stateChanged_;
    bool quit_ = false;
    std::optional<GrabTool::ImageFormat> format_;
    uint64_t frames_ = 0;
    uint64_t lost_ = 0;
    std::string lastFrameError_;
    std::string stopReason_ = "not started yet";
    // (time received, latency in nanoseconds) of the last second's frames.
    std::deque<std::pair<std::chrono::steady_clock::time_point, int64_t>> recent_;
    std::chrono::steady_clock::time_point startedAt_;

    std::thread grabber_;
};

}  // namespace ViewTool
