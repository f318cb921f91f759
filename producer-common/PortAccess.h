// The refusals every port of both producers makes before an address reaches
// a register, the camera or a node map, the same for a read as for a write:
// a host's buffer or size missing, a size of 0 (no register has it, and
// some transports assert on it), a size of 4 GiB or more, a range that runs
// past the end of the port's address space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "producer-common/Answers.h"

namespace ProducerCommon {

// `what` is "a read" or "a write"; addressEnd is one past the port's last
// address (0: the whole 64-bit space).
std::optional<Failure> refusedPortAccess(const char* what, uint64_t address, const void* buffer, const size_t* size,
                                         uint64_t addressEnd = 0);

}  // namespace ProducerCommon
