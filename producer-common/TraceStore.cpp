/*
 * Keeps the latest trace messages in memory, within limits of count and bytes, and renders them as
 * lines. A message with format identifier 0 also stores a text, and receive returns a reference to
 * it that later messages pass as an 's' argument. renderLocked resolves those references and fills
 * the format's placeholders, for the file as messages arrive and for rendered on demand.
 * trimLocked, renderLocked and textOf run with mutex_ already held by their caller and must not
 * lock it again.
 */
#include "producer-common/TraceStore.h"

#include <cstdio>
#include <cstring>

#include "producer-common/TraceFormats.h"

namespace ProducerCommon {
namespace {

std::string hex(uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// A fixed share for a record's or text's bookkeeping, so that many empty
// ones count too.
constexpr size_t entryOverhead = 64;

// Added to the total when a record is stored and taken off when it is dropped, so a stored record
// must not change in between or the total drifts.
size_t TraceStore::bytesOf(const Record& record) {
    return entryOverhead + record.lettersOrText.size() + record.words.size() * sizeof(uint32_t);
}

int32_t TraceStore::receive(char level, uint64_t formatId, const char* text, const void* data) {
    // strnlen bounds the read, so a text with no terminator within longestText is cut there.
    Record record{level, formatId, text != nullptr ? std::string(text, strnlen(text, longestText)) : "", {}};
    std::lock_guard<std::mutex> guard(mutex_);
    if (formatId == 0) {
        texts_.push_back(record.lettersOrText);
        textBytes_ += entryOverhead + record.lettersOrText.size();
    } else if (data != nullptr) {
        // One letter describes one word, so data must hold as many words as letters are kept.
        // words ends up either empty or exactly as long as the letters, which renderLocked relies
        // on when it reads a pair.
        const size_t count = strnlen(record.lettersOrText.c_str(), maximumLetters);
        record.lettersOrText.resize(count);
        record.words.resize(count);
        // No words with no letters: memcpy takes no null pointer, even for 0 bytes.
        if (count > 0) std::memcpy(record.words.data(), data, count * sizeof(uint32_t));
    }
    const int32_t answer =
        formatId == 0 ? static_cast<int32_t>(firstTextReference_ + texts_.size() - 1) : 0;
    // Rendered before the trim, which may drop a text this message refers to, and before the
    // record is moved from.
    if (formatId != 0 && file_.isOpen()) file_.writeLine(renderLocked(record));
    recordBytes_ += bytesOf(record);
    records_.push_back(std::move(record));
    trimLocked();
    return answer;
}

void TraceStore::trimLocked() {
    auto dropRecord = [this] {
        recordBytes_ -= bytesOf(records_.front());
        records_.pop_front();
        ++dropped_.records;
    };
    auto dropText = [this] {
        textBytes_ -= entryOverhead + texts_.front().size();
        texts_.pop_front();
        // Keeps the references of the remaining texts valid: with 5, 6 and 7 stored, dropping one
        // makes 6 the first, at index 0.
        ++firstTextReference_;
        ++dropped_.texts;
    };
    while (records_.size() > maximumRecords) dropRecord();
    while (texts_.size() > maximumTexts) dropText();
    // Over the bytes: from whichever holds more.
    while (recordBytes_ + textBytes_ > maximumBytes) {
        // The empty tests keep front() off an empty queue; while the total is above the limit, at
        // least one queue holds something.
        if (!records_.empty() && (recordBytes_ >= textBytes_ || texts_.empty())) {
            dropRecord();
        } else {
            dropText();
        }
    }
}

TraceStore::Dropped TraceStore::dropped() {
    std::lock_guard<std::mutex> guard(mutex_);
    return dropped_;
}

std::string TraceStore::textOf(uint32_t reference) const {
    // The first test keeps the subtraction from going below zero and wrapping.
    if (reference < firstTextReference_ || reference - firstTextReference_ >= texts_.size()) {
        return "<unknown text " + std::to_string(reference) + ">";
    }
    return texts_[reference - firstTextReference_];
}

std::string TraceStore::renderLocked(const Record& record) const {
    // Arguments in order, each rendered in decimal and in hexadecimal.
    struct Argument {
        std::string decimal;
        std::string hexadecimal;
    };
    std::vector<Argument> arguments;
    const std::string& letters = record.lettersOrText;
    for (size_t i = 0; i < letters.size() && i < record.words.size(); ++i) {
        const uint32_t word = record.words[i];
        if (letters[i] == 's') {
            const std::string text = textOf(word);
            arguments.push_back({text, text});
        } else if (letters[i] == 'i' && i + 1 < letters.size() && letters[i + 1] == '+') {
            // "i+" is one 64-bit value in two words, low word first: words 1 and 2 give
            // 8589934593. The extra step of i skips the '+'.
            const uint64_t value = uint64_t{word} | (uint64_t{record.words[i + 1]} << 32);
            arguments.push_back({std::to_string(value), hex(value, 1)});
            ++i;
        } else {
            arguments.push_back({std::to_string(word), hex(word, 1)});
        }
    }
    const std::string* format = traceFormat(record.formatId);
    if (format == nullptr) {
        std::string line = std::string(1, record.level) + " unknown trace 0x" + hex(record.formatId, 16);
        for (const Argument& argument : arguments) line += " " + argument.decimal;
        return line;
    }
    std::string text;
    size_t next = 0;
    const std::string& pattern = *format;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '_') {
            // The output so far decides the form of a "%_" placeholder: after "0x" the value 255
            // becomes ff, elsewhere 255.
            const bool afterHexPrefix = text.size() >= 2 && text.compare(text.size() - 2, 2, "0x") == 0;
            if (next < arguments.size()) {
                text += afterHexPrefix ? arguments[next].hexadecimal : arguments[next].decimal;
            } else {
                text += '?';
            }
            ++next;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return std::string(1, record.level) + " " + text;
}

std::string TraceStore::rendered() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string all;
    for (const Record& record : records_) {
        // Texts show up through the messages that refer to them; raw lists their records as well.
        if (record.formatId == 0) continue;
        all += renderLocked(record);
        all += '\n';
    }
    return all;
}

std::string TraceStore::raw() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string all;
    for (const Record& record : records_) {
        all += std::string(1, record.level) + " 0x" + hex(record.formatId, 16);
        if (!record.lettersOrText.empty()) all += " " + record.lettersOrText;
        for (uint32_t word : record.words) all += " " + std::to_string(word);
        all += '\n';
    }
    return all;
}

void TraceStore::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    records_.clear();
    // Moves past the references already given out, so one kept from before the clear renders as
    // unknown and not as a newer text.
    firstTextReference_ += static_cast<uint32_t>(texts_.size());
    texts_.clear();
    recordBytes_ = 0;
    textBytes_ = 0;
    dropped_ = {};
}

void TraceStore::setFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    file_.open(path);
}

}  // namespace ProducerCommon
