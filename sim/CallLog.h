// The record of producer calls, one line per call, oldest first; optionally
// appended to a file as well. The memory keeps the newest million lines, so
// a demo left running for hours does not grow without bound. GrabberTrace
// calls (several per frame, and only a consumer that traces makes them) are
// listed only when asked for, or when the log goes to a file, so that they
// cost a traced consumer nothing that an untraced one does not pay.
#pragma once

#include <atomic>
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
    void clear();  // the lines; whether traces are listed stays
    // From now on GrabberTrace calls are listed too (until forgetSettings).
    void listTraces() { listTraces_.store(true, std::memory_order_relaxed); }
    bool listsTraces() const { return listTraces_.load(std::memory_order_relaxed) || toFile_.load(std::memory_order_relaxed); }
    void forgetSettings() { listTraces_.store(false, std::memory_order_relaxed); }
    // Empty path: no file. Lines logged from now on are appended to it.
    void setFile(const std::string& path);
    // Off: calls are not logged at all, nor their lines formatted, so that a
    // benchmark measures the consumer rather than the log (SIMCTI_CALL_LOG).
    void setRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }
    bool recording() const { return recording_.load(std::memory_order_relaxed); }

    static constexpr size_t maximumLines = 1000000;
    static constexpr size_t maximumBytes = 32 * 1024 * 1024;  // the lines' text

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    size_t bytes_ = 0;
    ProducerCommon::AppendFile file_;
    std::atomic<bool> listTraces_{false};
    std::atomic<bool> toFile_{false};
    std::atomic<bool> recording_{true};
};

}  // namespace SimCti
