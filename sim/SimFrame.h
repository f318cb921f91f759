// The layout of a simulated frame, shared by the producer that writes it and
// the tests and tools that check it. A frame of `size` bytes holds:
//   bytes 0-7         frame number (uint64, little-endian, the first frame is 1)
//   bytes 8-15        the producer's delivery time (steady_clock nanoseconds)
//   bytes 16..size-9  byte i = (i + frameNumber) & 0xFF, a gradient that moves
//   last 8 bytes      the frame number again
// A torn copy shows up as a mismatch of the two frame numbers or of the body,
// a stale one as an unexpected frame number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace SimCti {

inline constexpr size_t frameHeaderBytes = 16;
inline constexpr size_t frameTrailerBytes = 8;
// The smallest frame that holds both frame numbers and the time.
inline constexpr size_t minimumFrameBytes = frameHeaderBytes + frameTrailerBytes;

inline uint64_t readLittleEndian64(const unsigned char* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

inline void writeLittleEndian64(unsigned char* bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint8_t frameBodyByte(size_t index, uint64_t frameNumber) {
    return static_cast<uint8_t>((index + frameNumber) & 0xFF);
}

// The frame number of an intact frame, nullopt (with the reason in *why) otherwise.
inline std::optional<uint64_t> verifyFrame(const void* data, size_t size, std::string* why = nullptr) {
    auto fail = [why](std::string reason) -> std::optional<uint64_t> {
        if (why != nullptr) *why = std::move(reason);
        return std::nullopt;
    };
    if (data == nullptr) return fail("no frame data");
    if (size < minimumFrameBytes) {
        return fail("frame of " + std::to_string(size) + " bytes is shorter than " +
                    std::to_string(minimumFrameBytes));
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint64_t number = readLittleEndian64(bytes);
    const uint64_t trailer = readLittleEndian64(bytes + size - frameTrailerBytes);
    if (number == 0) return fail("frame number 0 (buffer never filled)");
    if (trailer != number) {
        return fail("frame number " + std::to_string(number) + " at the start but " +
                    std::to_string(trailer) + " at the end");
    }
    for (size_t i = frameHeaderBytes; i < size - frameTrailerBytes; ++i) {
        if (bytes[i] != frameBodyByte(i, number)) {
            return fail("frame " + std::to_string(number) + ": byte " + std::to_string(i) + " is " +
                        std::to_string(bytes[i]) + ", expected " +
                        std::to_string(frameBodyByte(i, number)));
        }
    }
    return number;
}

// The delivery time written by the producer (steady_clock nanoseconds).
inline uint64_t deliveryNanoseconds(const void* data) {
    return readLittleEndian64(static_cast<const unsigned char*>(data) + 8);
}

}  // namespace SimCti
