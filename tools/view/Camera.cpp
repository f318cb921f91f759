/*
 * Drives the camera through the library's exports, which are called by way of calls_. open starts
 * one grabbing thread that sleeps until start has read the image format, started the camera and
 * set acquiring_; the thread then requests frames, counts each one under stateLock_ and offers it
 * to the store. stop clears acquiring_ before it stops the camera, and close stops, ends the
 * thread and only then puts the trigger back and disposes of the library. Where both locks are
 * held, control_ is taken before stateLock_.
 */
#include "tools/view/Camera.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "api/vantixcam.h"
#include "tools/GrabStatistics.h"
#include "tools/Percentile.h"

namespace ViewTool {

using Clock = std::chrono::steady_clock;

namespace {

// Room for any feature value; the export has no size argument.
constexpr size_t featureBufferBytes = 1 << 20;

// How long Stop waits for a frame call to end before it cuts the wait.
constexpr auto stopPatience = std::chrono::milliseconds(100);

// A frame call that fails at once (a camera without the trigger command)
// is tried again after this pause, not in a busy loop.
constexpr auto retryPause = std::chrono::milliseconds(100);

// Returns the export's own code and leaves *value alone on failure. The buffer has one byte more
// than the room, and that last byte is set to zero after the call, so the text ends even if the
// export fills all the room.
int readInto(const std::string& name, std::string* value) {
    std::vector<char> buffer(featureBufferBytes + 1, '\0');
    const int result = Corvane_GetConfigration(name.c_str(), buffer.data());
    buffer.back() = '\0';
    if (result == 0) *value = buffer.data();
    return result;
}

}  // namespace

Camera::Camera(GrabTool::Mode mode, bool triggerSetup, FrameStore& store)
    : mode_(mode), triggerSetup_(triggerSetup), store_(store) {}

Camera::~Camera() { close(); }

std::string Camera::open() {
    const int passive = mode_ == GrabTool::Mode::Passive ? 1 : 0;
    const int cycle = mode_ == GrabTool::Mode::CycleStart ? 1 : 0;
    CallResult init = calls_.run([&] { return Corvane_Init(passive, cycle); });
    if (!init.ok) return "Corvane_Init failed: " + init.message;
    // Set before the trigger set-up, so that close still disposes of the library when a later step
    // here fails.
    opened_ = true;
    if (triggerSetup_ && mode_ != GrabTool::Mode::Passive) {
        // Each frame is commanded: the camera waits for the command. The
        // earlier TriggerMode comes back at the end, so that the next host
        // does not find the camera waiting for triggers it does not send.
        const char* source = mode_ == GrabTool::Mode::CycleStart ? "CycleControl" : "Software";
        // Read before the set-up overwrites it. An empty triggerModeBefore_ means that close has
        // nothing to put back.
        CallResult before = calls_.run([&] { return readInto("TriggerMode", &triggerModeBefore_); });
        CallResult setup = calls_.run([&] {
            // TriggerMode is written only once the source was accepted, so a refused source does
            // not leave the camera waiting for triggers from another one.
            return Corvane_SetConfigration("TriggerSource", source) != 0 ? -1
                                                                           : Corvane_SetConfigration("TriggerMode", "On");
        });
        if (!before.ok) triggerModeBefore_.clear();
        if (!setup.ok) {
            return std::string("the trigger set-up (TriggerSource ") + source + ", TriggerMode On) failed: " +
                   setup.message + " (--no-trigger-setup leaves the camera's trigger as it is)";
        }
    }
    std::string list;
    // A failure here is no error for open: the list of names just stays empty.
    if (calls_.run([&] { return readInto("@!features", &list); }).ok) {
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) featureNames_.push_back(line);
        }
    }
    grabber_ = std::thread([this] { grabLoop(); });
    return {};
}

void Camera::close() {
    if (!opened_) return;
    stop();
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // Set under the lock, so that the grabbing thread cannot miss the wake-up between its test
        // of quit_ and its wait.
        quit_ = true;
    }
    stateChanged_.notify_all();
    // The thread exists only if open got to its end. It must be gone before Corvane_Dispose, so
    // that no frame call follows the disposal.
    if (grabber_.joinable()) grabber_.join();
    if (!triggerModeBefore_.empty() && triggerModeBefore_ != "On") {
        calls_.run([&] { return Corvane_SetConfigration("TriggerMode", triggerModeBefore_.c_str()); });
    }
    calls_.run([] { return Corvane_Dispose(); });
    opened_ = false;
}

CallResult Camera::start() {
    std::lock_guard<std::mutex> control(control_);
    if (acquiring_) return {true, {}};
    std::string width, height, pixelFormat;
    CallResult result = calls_.run([&] {
        return readInto("Width", &width) != 0 || readInto("Height", &height) != 0 ||
                       readInto("PixelFormat", &pixelFormat) != 0
                   ? -1
                   : 0;
    });
    if (!result.ok) return startFailed(result);
    std::string error;
    // Worked out before the camera starts, so that a format the tool cannot handle ends the start
    // with the camera still idle.
    const auto format = GrabTool::imageFormat(width, height, pixelFormat, &error);
    if (!format) return startFailed({false, error});
    result = calls_.run([] { return Corvane_CameraStart(); });
    if (!result.ok) return startFailed(result);
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // format_ is set under the same lock as acquiring_, so the grabbing thread, which
        // dereferences it once acquiring_ is true, finds it filled. frames_ and lost_ are not
        // reset: they go on counting from run to run.
        format_ = format;
        recent_.clear();
        lastFrameError_.clear();
        stopReason_.clear();
        startedAt_ = Clock::now();
        acquiring_ = true;
    }
    stateChanged_.notify_all();
    return result;
}

CallResult Camera::stop() {
    std::lock_guard<std::mutex> control(control_);
    if (!acquiring_) return {true, {}};
    // Cleared first: the grabbing thread makes no new frame call, and the one
    // that Stop ends does not count as lost.
    acquiring_ = false;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        stopReason_ = "stopped with Stop";
    }
    stateChanged_.notify_all();
    // acquiring_ stays false even when this call fails, so the grabbing thread stays idle and
    // start can be tried again.
    CallResult result = calls_.runCutting([] { return Corvane_CameraStop(); }, stopPatience);
    if (!result.ok) {
        std::lock_guard<std::mutex> lock(stateLock_);
        stopReason_ = "stopped with Stop, which failed: " + result.message;
    }
    return result;
}

CallResult Camera::startFailed(CallResult result) {
    std::lock_guard<std::mutex> lock(stateLock_);
    stopReason_ = "the camera did not start: " + result.message;
    return result;
}

CallResult Camera::setExposure(double exposure, std::string* readBack) {
    if (mode_ == GrabTool::Mode::Passive) {
        return {false, "in passive mode the library does not set the exposure; write ExposureTime in the feature panel"};
    }
    CallResult result = calls_.run([&] { return Corvane_SetExposureTime(exposure); });
    if (!result.ok) return result;
    return calls_.run([&] { return readInto("ExposureTime", readBack); });
}

CallResult Camera::readFeature(const std::string& name, std::string* value) {
    return calls_.run([&] { return readInto(name, value); });
}

CallResult Camera::writeFeature(bool card, const std::string& name, const std::string& value) {
    return calls_.run([&] {
        return card ? Corvane_SetCardConfigration(name.c_str(), value.c_str())
                    : Corvane_SetConfigration(name.c_str(), value.c_str());
    });
}

CallResult Camera::setPixelFormat(const std::string& name) {
    // Tested first, so that a name the view cannot show does not interrupt a running acquisition.
    if (PixelFormats::find(name) == nullptr) {
        return {false, "the view does not show " + name + " frames (it shows " + GrabTool::knownPixelFormats() + ")"};
    }
    // stop and start each lock control_, which is not recursive, so it must not be held here.
    const bool wasAcquiring = acquiring_;
    if (wasAcquiring) {
        if (CallResult stopped = stop(); !stopped.ok) return stopped;
    }
    const CallResult written = writeFeature(false, "PixelFormat", name);
    // Started again even when the camera refused the format: it goes on
    // with the one it had.
    const CallResult started = wasAcquiring ? start() : CallResult{true, {}};
    // A refused write is reported even if the restart failed too; the start's own result is
    // returned only after a good write.
    return written.ok ? started : written;
}

CameraStatus Camera::status() {
    CameraStatus status;
    std::lock_guard<std::mutex> lock(stateLock_);
    status.acquiring = acquiring_;
    status.format = format_;
    status.frames = frames_;
    status.lost = lost_;
    status.lastFrameError = lastFrameError_;
    // Uses the copy taken above: stop clears acquiring_ without stateLock_, so a second look could
    // disagree with the first.
    status.stopReason = status.acquiring ? std::string() : stopReason_;
    const auto now = Clock::now();
    while (!recent_.empty() && now - recent_.front().first > std::chrono::seconds(1)) recent_.pop_front();
    if (status.acquiring && !recent_.empty()) {
        // Soon after a start the window is shorter than a second: 5 frames in the first 0.25 s
        // give 5 / 0.25 = 20 per second. From one second on, the span stays at 1.
        const double span = std::min(1.0, std::chrono::duration<double>(now - startedAt_).count());
        status.frameRate = span > 0 ? static_cast<double>(recent_.size()) / span : 0;
        std::vector<int64_t> latencies;
        latencies.reserve(recent_.size());
        for (const auto& entry : recent_) latencies.push_back(entry.second);
        const auto summary = Percentile::summarize(std::move(latencies));
        status.latencyMedianMs = static_cast<double>(summary.median) / 1e6;
        status.latencyMaxMs = static_cast<double>(summary.max) / 1e6;
    }
    return status;
}

uint64_t Camera::frameReceived(int64_t latencyNanoseconds) {
    std::lock_guard<std::mutex> lock(stateLock_);
    ++frames_;
    const auto now = Clock::now();
    // The new entry has age zero, so the loop below stops at it at the latest and front() never
    // meets an empty deque.
    recent_.emplace_back(now, latencyNanoseconds);
    while (now - recent_.front().first > std::chrono::seconds(1)) recent_.pop_front();
    return frames_;
}

void Camera::frameFailed(const std::string& message) {
    std::unique_lock<std::mutex> lock(stateLock_);
    if (!acquiring_) return;  // ended by Stop
    ++lost_;
    const std::string hint = GrabTool::failureHint(message, static_cast<int64_t>(frames_), mode_ == GrabTool::Mode::Passive);
    lastFrameError_ = hint.empty() ? message : message + " (" + hint + ")";
    // The wait gives up stateLock_ meanwhile, so status can still run, and it ends early when the
    // camera is stopped or closed.
    stateChanged_.wait_for(lock, retryPause, [this] { return quit_ || !acquiring_; });
}

void Camera::grabLoop() {
    std::vector<unsigned char> frame;
    for (;;) {
        GrabTool::ImageFormat format;
        {
            std::unique_lock<std::mutex> lock(stateLock_);
            stateChanged_.wait(lock, [this] { return quit_ || acquiring_; });
            if (quit_) return;
            format = *format_;
        }
        frame.resize(static_cast<size_t>(format.frameBytes()));
        bool skipped = false;
        int64_t latency = 0;
        const CallResult result = calls_.runFrameCall([&] {
            // Looked at in the call's turn: once Stop has cleared it, no
            // frame call begins.
            if (!acquiring_) {
                skipped = true;
                return 0;
            }
            // Timed inside the call's turn, so that waiting for other library calls to end does
            // not count as latency.
            const auto requested = Clock::now();
            const int code = Corvane_SetTriggerSoftware(frame.data(), static_cast<long long>(frame.size()));
            latency = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - requested).count();
            return code;
        });
        // Neither received nor lost: the thread goes back to the wait above and sleeps there until
        // the next start or the end.
        if (skipped) continue;
        if (!result.ok) {
            frameFailed(result.message);
            continue;
        }
        store_.offer(frameReceived(latency), format, frame);
    }
}

}  // namespace ViewTool
