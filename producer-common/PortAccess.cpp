/*
 * Checks the arguments of a port read or write and turns the first problem found into a Failure
 * whose text names the access; nullopt lets the access go on. The pointer tests come before the
 * others because those dereference size.
 */
#include "producer-common/PortAccess.h"

#include <cstdio>
#include <string>

namespace ProducerCommon {

namespace {

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::optional<Failure> refusedPortAccess(const char* what, uint64_t address, const void* buffer, const size_t* size,
                                         uint64_t addressEnd) {
    const std::string access(what);
    if (buffer == nullptr) return Failure{GC_ERR_INVALID_PARAMETER, access + " needs a buffer, not a null pointer"};
    if (size == nullptr) return Failure{GC_ERR_INVALID_PARAMETER, access + " needs a size, not a null pointer"};
    if (*size == 0) return Failure{GC_ERR_INVALID_PARAMETER, access + " of 0 bytes at " + hex(address) + " has nothing to move"};
    if (*size > UINT32_MAX) {
        return Failure{GC_ERR_INVALID_PARAMETER, access + " of " + std::to_string(*size) + " bytes is 4 GiB or more"};
    }
    // In 64 bits, address + size can wrap to a small number; the distance to
    // the end cannot.
    const uint64_t room = addressEnd == 0 ? ~address + 1 : address < addressEnd ? addressEnd - address : 0;
    // At address 0 with addressEnd 0 the room is 2^64, which wraps to 0 in 64 bits, so that case
    // passes by itself. Elsewhere room is exact: at 0xfffffffffffffffc it is 4, so 4 bytes fit and
    // 5 do not.
    const bool fits = addressEnd == 0 ? (address == 0 || *size <= room) : *size <= room;
    if (!fits) {
        return Failure{GC_ERR_INVALID_ADDRESS, access + " of " + std::to_string(*size) + " bytes at " + hex(address) +
                                                   " runs past the end of the port's address space" +
                                                   (addressEnd == 0 ? std::string() : " (" + hex(addressEnd) + ")")};
    }
    return std::nullopt;
}

}  // namespace ProducerCommon
