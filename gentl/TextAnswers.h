// The producer's text answers: a text out of a byte buffer, a text read with
// a buffer that grows to the size the producer asks for, and a text's lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"

namespace Corvane::Internal {

// The first `size` bytes of `buffer` without trailing NUL bytes.
std::string makeString(const char* buffer, size_t size);

// The lines of a text, split at line feeds; no empty line after a final one.
std::vector<std::string> splitLines(const std::string& text);

// A text answer read with a growing buffer: first with firstCapacity bytes,
// then, if that is too small, asking for the size and once more. `call` is
// one producer call with a buffer and an in/out size; every result passes
// through the binding's isBufferTooSmall or check.
template <typename Binding>
std::string queryString(const Binding& binding, size_t firstCapacity,
                        const std::function<GC_ERROR(char*, size_t*)>& call) {
    std::vector<char> buffer(firstCapacity, '\0');
    size_t size = buffer.size();
    if (binding.isBufferTooSmall(call(buffer.data(), &size))) {
        binding.check(call(nullptr, &size));
        if (size > buffer.size()) buffer.resize(size, '\0');
        size = buffer.size();
        binding.check(call(buffer.data(), &size));
    }
    // A producer that reports more than the buffer holds is read no further
    // than the buffer.
    return makeString(buffer.data(), std::min(size, buffer.size()));
}

}  // namespace Corvane::Internal
