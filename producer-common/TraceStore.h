// What GrabberTrace receives: text registrations (answered with a reference)
// and messages (level, format identifier, argument letters and words).
// Messages render with the format texts of TraceFormats.h; they can
// also be appended, rendered, to a file as they arrive.
//
// A host may trace for days: the store keeps a window of the newest records
// and texts, bounded by count and by bytes; older ones are dropped and
// counted (a file, when set, still gets every message).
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
    // Records and texts dropped from the window since the last clear().
    struct Dropped {
        uint64_t records = 0;
        uint64_t texts = 0;
    };
    Dropped dropped();

    static constexpr size_t maximumRecords = 100000;
    static constexpr size_t maximumTexts = 100000;
    // Records and texts together, counted as the bytes they hold.
    static constexpr size_t maximumBytes = 16 * 1024 * 1024;
    // A longer text is kept cut to this length.
    static constexpr size_t longestText = 4096;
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
    static size_t bytesOf(const Record& record);
    // Drops the oldest records and texts until each fits its count and both
    // together maximumBytes.
    void trimLocked();

    mutable std::mutex mutex_;
    std::deque<Record> records_;
    std::deque<std::string> texts_;
    uint32_t firstTextReference_ = 1;
    size_t recordBytes_ = 0;
    size_t textBytes_ = 0;
    Dropped dropped_;
    AppendFile file_;
};

}  // namespace ProducerCommon
