// What GrabberTrace receives: text registrations (answered with a reference)
// and messages (level, format identifier, argument letters and words).
// Messages render with the format texts of TraceFormats.h; they can
// also be appended, rendered, to a file as they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "producer-common/AppendFile.h"

namespace ProducerCommon {

class TraceStore {
public:
    int32_t receive(char level, uint64_t formatId, const char* text, const void* data);
    std::string rendered();  // "<L> <text>" per message
    std::string raw();       // one line per sink call
    void clear();
    void setFile(const std::string& path);

    static constexpr size_t maximumRecords = 1000000;
    static constexpr size_t maximumLetters = 64;

private:
    struct Record {
        char level;
        uint64_t formatId;
        std::string lettersOrText;
        std::vector<uint32_t> words;
    };

    std::string renderLocked(const Record& record) const;
    std::string textOf(uint32_t reference) const;

    mutable std::mutex mutex_;
    std::deque<Record> records_;
    std::deque<std::string> texts_;
    uint32_t firstTextReference_ = 1;
    AppendFile file_;
};

}  // namespace ProducerCommon
