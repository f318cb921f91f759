/*
 * Turns running totals into a line of rates: update takes the frames added since the last line and
 * divides by the time really passed, so a late call still gives true rates.
 */
#include "tools/SecondReport.h"

#include <cstdio>

namespace GrabTool {

SecondReport::SecondReport(Clock::time_point start, int64_t frameBytes)
    : start_(start), last_(start), frameBytes_(frameBytes) {}

std::string SecondReport::update(Clock::time_point now, int64_t frames, std::optional<int64_t> lost) {
    if (now - last_ < std::chrono::seconds(1)) return {};
    const double interval = std::chrono::duration<double>(now - last_).count();
    const double sinceStart = std::chrono::duration<double>(now - start_).count();
    const auto newFrames = static_cast<double>(frames - lastFrames_);
    const double mebibytes = newFrames * static_cast<double>(frameBytes_) / (1024.0 * 1024.0);
    const std::string lostText = lost ? std::to_string(*lost) : "-";
    char line[256];
    std::snprintf(line, sizeof line, "%7.1f s: %lld frames, %.1f frames/s, %.1f MiB/s, lost %s", sinceStart,
                  static_cast<long long>(frames), newFrames / interval, mebibytes / interval, lostText.c_str());
    // Moved only when a line is made, so frames of early calls count in the next: 50 new frames
    // after 1.25 s show 40.0 frames/s.
    last_ = now;
    lastFrames_ = frames;
    return line;
}

}  // namespace GrabTool
