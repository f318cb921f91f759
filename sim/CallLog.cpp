/*
 * Keeps the call lines in a bounded queue and copies them to a file when one is open, all under
 * one mutex.
 */
#include "sim/CallLog.h"

namespace SimCti {

void CallLog::add(std::string line) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_.isOpen()) file_.writeLine(line);
    // At the limit the oldest line goes before the new one is stored, so the size stays at
    // maximumLines.
    if (lines_.size() == maximumLines) lines_.pop_front();
    lines_.push_back(std::move(line));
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
}

void CallLog::setFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    file_.open(path);
    toFile_.store(file_.isOpen(), std::memory_order_relaxed);
}

}  // namespace SimCti
