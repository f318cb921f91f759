#include "sim/CallLog.h"

namespace SimCti {

void CallLog::add(std::string line) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_.isOpen()) file_.writeLine(line);
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    // The newest lines, bounded by count and by bytes: a host that runs for
    // days leaves a window of its last calls, not all of them.
    while (lines_.size() > maximumLines || (bytes_ > maximumBytes && lines_.size() > 1)) {
        bytes_ -= lines_.front().size();
        lines_.pop_front();
    }
}

std::string CallLog::text() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string all;
    for (const std::string& line : lines_) {
        all += line;
        all += '\n';
    }
    return all;
}

void CallLog::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
    bytes_ = 0;
}

void CallLog::setFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    file_.open(path);
    toFile_.store(file_.isOpen(), std::memory_order_relaxed);
}

}  // namespace SimCti
