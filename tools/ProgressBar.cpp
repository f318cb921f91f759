#include "tools/ProgressBar.h"

#include <string>

namespace GrabTool {

namespace {
constexpr int barWidth = 40;
// Wide enough for the bar and the two counts.
constexpr int lineWidth = barWidth + 2 + 1 + 2 * 20 + 1;
}  // namespace

ProgressBar::ProgressBar(bool enabled, int64_t total) : enabled_(enabled && total > 0), total_(total) {}

void ProgressBar::update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && visible_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    draw(done);
}

void ProgressBar::draw(int64_t done) {
    const int filled = static_cast<int>(done * barWidth / total_);
    std::string line = "\r[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(barWidth - filled), '.');
    line += "] " + std::to_string(done) + "/" + std::to_string(total_);
    // The cursor goes back to the start, so that a message printed by the
    // library while the bar stands begins at the start of the line.
    line += '\r';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    visible_ = true;
}

void ProgressBar::clear() {
    if (!visible_) return;
    std::fputs(("\r" + std::string(lineWidth, ' ') + "\r").c_str(), stdout);
    std::fflush(stdout);
    visible_ = false;
}

void ProgressBar::interrupt() {
    if (visible_) {
        // Erases what is left of the bar after the message, then ends the line.
        std::fputs("\x1b[K\n", stdout);
        std::fflush(stdout);
    }
    visible_ = false;
    enabled_ = false;
}

}  // namespace GrabTool
