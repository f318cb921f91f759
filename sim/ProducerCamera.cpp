// The camera: whether it acquires, its payload and frame latency, and the
// camera thread that decides when the next frame is due, free running or
// triggered.
#include <optional>

#include "sim/PreciseTimers.h"
#include "sim/Producer.h"
#include "sim/TextValues.h"

namespace SimCti {

// Either side alone counts as acquiring here, which is enough for writeLocked to refuse payload
// changes; free running needs both.
bool Producer::acquiringLocked() const {
    if (cameraStarted_) return true;
    for (const auto& [handle, stream] : streams_) {
        if (stream.started) return true;
    }
    return false;
}

int64_t Producer::payloadSizeLocked() const {
    const Feature* width = camera_.find("Width");
    const Feature* height = camera_.find("Height");
    const Feature* format = camera_.find("PixelFormat");
    if (width == nullptr || height == nullptr || format == nullptr) return 0;
    // Every format the tools read, packed ones as one stream of bits.
    const PixelFormats::Format* pixel = PixelFormats::find(format->text);
    return pixel != nullptr ? PixelFormats::frameBytes(*pixel, width->integer * height->integer)
                            : width->integer * height->integer;
}

// Exposure plus transfer time: 1000 us of exposure and 1000000 bytes over 8 Gbps, 1 ms, make 2 ms.
Clock::duration Producer::frameLatencyLocked() const {
    const Feature* exposure = camera_.find("ExposureTime");
    const double exposureSeconds = (exposure != nullptr ? exposure->real : settings_.exposureUs) * 1e-6;
    const double transferSeconds =
        static_cast<double>(payloadSizeLocked()) * 8.0 / (settings_.linkGbps * 1e9);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(exposureSeconds + transferSeconds));
}

void Producer::updateFreeRunLocked() {
    bool streamStarted = false;
    for (const auto& [handle, stream] : streams_) streamStarted = streamStarted || stream.started;
    const Feature* mode = camera_.find("TriggerMode");
    const bool shouldRun = cameraStarted_ && streamStarted && mode != nullptr && mode->text == "Off";
    // The schedule starts only on the change from idle to running. Later calls, such as after a
    // feature write, leave the pending frame's time alone.
    if (shouldRun && !freeRunning_) nextFreeRunFrame_ = Clock::now() + frameLatencyLocked();
    freeRunning_ = shouldRun;
    cameraChanged_.notify_all();
}

void Producer::frameLoop() {
    usePreciseTimers();
    Lock lock(mutex_);
    while (!stopping_) {
        std::optional<Clock::time_point> due;
        if (freeRunning_) due = nextFreeRunFrame_;
        // The earlier time wins. On a tie the trigger is served first and the free-running frame
        // stays due for the next pass.
        if (!triggers_.empty() && (!due || triggers_.front() < *due)) due = triggers_.front();
        if (!due) {
            cameraChanged_.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < *due) {
            // A notification can change the schedule during the wait, so the due time is worked
            // out afresh afterwards.
            cameraChanged_.wait_until(lock, *due);
            continue;
        }
        if (!triggers_.empty() && triggers_.front() == *due) {
            triggers_.pop_front();
        } else {
            const double rate = camera_.find("AcquisitionFrameRate")->real;
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
            // With a 10 ms period, a frame due at 100 and handled at 125 first moves to 110; 120
            // is before 125, so the next is due at 125. Handled at 115, it stays at 110.
            nextFreeRunFrame_ += period;
            // A camera that fell behind does not burst to catch up.
            if (nextFreeRunFrame_ + period < now) nextFreeRunFrame_ = now;
        }
        produceFrameLocked(lock);
    }
}

}  // namespace SimCti
