// The record of producer calls, one line per call, oldest first; optionally
// appended to a file as well. The memory keeps the newest million lines, so
// a demo left running for hours does not grow without bound.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "producer-common/AppendFile.h"

namespace SimCti {

class CallLog {
public:
    void add(std::string line);
    std::string text();  // every line followed by a line feed
    void clear();
    // Empty path: no file. Lines logged from now on are appended to it.
    void setFile(const std::string& path);

    static constexpr size_t maximumLines = 1000000;

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    ProducerCommon::AppendFile file_;
};

}  // namespace SimCti
