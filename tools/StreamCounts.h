// The producer's own frame counts of a data stream, read through a session
// of the tool's own beside a host's. Needs only the GenTL binding, so that a
// program that reads them links nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace InfoTool {

// The frame counts of the data stream that the first device of the first
// interface has open in this process (a host's session beside this one):
// started, delivered, underrun (lost for want of a buffer) and incomplete.
// Throws as takeInventory does, and when the producer has no such counts.
struct StreamCounts {
    uint64_t started = 0;
    uint64_t delivered = 0;
    uint64_t underrun = 0;
    uint64_t incomplete = 0;
};
StreamCounts readStreamCounts(const std::string& path);

// The same counts read again and again: the producer, its transport layer
// and first interface stay open between reads (a program that shows them
// live). Not for use from two threads at once.
class StreamCountsReader {
public:
    explicit StreamCountsReader(const std::string& path);  // throws as takeInventory does
    ~StreamCountsReader();
    StreamCountsReader(const StreamCountsReader&) = delete;
    StreamCountsReader& operator=(const StreamCountsReader&) = delete;

    StreamCounts read();  // throws when the producer has no such counts

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

}  // namespace InfoTool
