// One line a second for a person watching a grab on a terminal: the frames
// so far, and the frames per second, MiB per second over the last second,
// and the frames lost where that is known.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace GrabTool {

class SecondReport {
public:
    using Clock = std::chrono::steady_clock;

    SecondReport(Clock::time_point start, int64_t frameBytes);

    // The line due at `now` (without a line end), or "" while the second
    // since the last line is not over. frames: grabbed since the start;
    // lost: lost since the start, nullopt when nobody tells ("-").
    std::string update(Clock::time_point now, int64_t frames, std::optional<int64_t> lost);

private:
    Clock::time_point start_;
    Clock::time_point last_;
    int64_t lastFrames_ = 0;
    int64_t frameBytes_;
};

}  // namespace GrabTool
