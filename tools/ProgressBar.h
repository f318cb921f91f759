// A one-line progress bar for a person watching a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace GrabTool {

class ProgressBar {
public:
    // enabled false (output is a file or a pipe): draws nothing at all.
    ProgressBar(bool enabled, int64_t total);
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws at most ten times a second, and always for the last frame.
    void update(int64_t done);
    // Removes the bar, leaving the cursor at the start of an empty line.
    void clear();
    // After a message that another party printed over the bar: ends that
    // line; the bar is not drawn again.
    void interrupt();

private:
    void draw(int64_t done);

    bool enabled_;
    bool visible_ = false;
    int64_t total_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace GrabTool
