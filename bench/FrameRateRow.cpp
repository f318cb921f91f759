#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Clock.h"
#include "bench/DirectClient.h"
#include "bench/FrameCheck.h"
#include "bench/LiveCamera.h"
#include "bench/PageBuffer.h"
#include "bench/Rows.h"
#include "bench/Statistics.h"
#include "sim/SimFrame.h"

namespace Bench {

namespace {

// The two loops take turns in short slices, so that a change of the
// machine's load during the row falls on both alike.
constexpr int slices = 6;
constexpr double sliceSeconds = 0.3;
constexpr int warmUpFrames = 20;
constexpr double targetRatio = 0.9;

SimSettings smallFrame() {
    SimSettings settings;
    settings.width = 64;
    settings.height = 64;
    // The shortest exposure, so that the camera's own limit is its frame handling.
    settings.exposureMicroseconds = 10;
    return settings;
}

// Frames per second of the simulated camera triggered one frame at a time
// by a client that drives the producer directly and waits for each frame.
double directSliceRate(const std::string& producerPath, size_t size) {
    DirectClient camera(producerPath);
    for (int i = 0; i < warmUpFrames; ++i) camera.triggerAndWait();
    int64_t frames = 0;
    const int64_t start = nowNanoseconds();
    while (secondsSince(start) < sliceSeconds) {
        const auto* frame = static_cast<const unsigned char*>(camera.triggerAndWait());
        if (frame == nullptr) throw std::runtime_error("the simulated camera delivered no triggered frame");
        // The same check as the host's loop, so both loops do the same work.
        if (looksIntact(frame, size)) ++frames;
    }
    return static_cast<double>(frames) / secondsSince(start);
}

struct LibraryTally {
    std::vector<double> cameraParts;   // call to delivery, us
    std::vector<double> handOffParts;  // delivery to return, us
    int64_t frames = 0;
    int badFrames = 0;
    int failedCalls = 0;
};

double librarySliceRate(size_t size, PageBuffer& frame, LibraryTally& tally) {
    LiveCamera camera(false);
    camera.useSoftwareTrigger();
    camera.start();
    for (int i = 0; i < warmUpFrames; ++i) camera.grab(frame.data(), size);
    int64_t frames = 0;
    const int64_t start = nowNanoseconds();
    while (secondsSince(start) < sliceSeconds) {
        const int64_t called = nowNanoseconds();
        if (!camera.grab(frame.data(), size)) {
            if (++tally.failedCalls > 3) break;
            continue;
        }
        const int64_t returned = nowNanoseconds();
        if (!looksIntact(frame.data(), size)) {
            ++tally.badFrames;
            continue;
        }
        ++frames;
        // Where the time of a frame goes: the camera's part up to its
        // delivery, the library's part from there to the return.
        const auto delivered = static_cast<int64_t>(SimCti::deliveryNanoseconds(frame.data()));
        tally.cameraParts.push_back(static_cast<double>(delivered - called) / 1000.0);
        tally.handOffParts.push_back(static_cast<double>(returned - delivered) / 1000.0);
    }
    const double rate = static_cast<double>(frames) / secondsSince(start);
    tally.frames += frames;
    camera.stop();
    return rate;
}

}  // namespace

Row triggeredFrameRate(SimCti::Client& sim) {
    Row row;
    row.key = "triggered_frame_rate";
    row.title = "triggered frame rate, 64x64 (median of slices)";
    row.unit = "fps";
    row.limitName = "producer driven directly, one frame at a time";
    row.target = ">= 90% of limit";

    const SimSettings settings = smallFrame();
    applySimSettings(settings);
    const size_t size = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    PageBuffer frame(size);
    LibraryTally tally;
    std::vector<double> directRates;
    std::vector<double> libraryRates;
    for (int i = 0; i < slices && tally.failedCalls <= 3; ++i) {
        directRates.push_back(directSliceRate(sim.path(), size));
        libraryRates.push_back(librarySliceRate(size, frame, tally));
    }
    if (tally.frames == 0) {
        row.error = "no frame arrived";
        return row;
    }
    row.figure = summarize(libraryRates).median;
    row.limit = summarize(directRates).median;
    row.met = row.ratio() >= targetRatio && tally.badFrames == 0 && tally.failedCalls == 0;
    row.details = {{"frames", static_cast<double>(tally.frames), ""},
                   {"per frame", 1e6 / row.figure, "us"},
                   {"direct per frame", row.limit > 0 ? 1e6 / row.limit : 0, "us"},
                   {"call to delivery median", summarize(tally.cameraParts).median, "us"},
                   {"delivery to return median", summarize(tally.handOffParts).median, "us"},
                   {"torn", static_cast<double>(tally.badFrames), ""},
                   {"failed calls", static_cast<double>(tally.failedCalls), ""}};
    return row;
}

}  // namespace Bench
