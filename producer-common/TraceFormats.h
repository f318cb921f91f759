// The format texts of the trace messages that the library sends, by format
// identifier: what the trace store needs to render a message. The library
// and this producer agree on the identifiers, not on shared code.
#pragma once

#include <cstdint>
#include <string>

namespace ProducerCommon {

// Null for an identifier that no known message has.
const std::string* traceFormat(uint64_t formatId);

}  // namespace ProducerCommon
