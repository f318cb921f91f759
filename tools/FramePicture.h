// What the tools make of a frame in any pixel format they read: the camera's
// samples unpacked, the picture (Bayer demosaiced, YCbCr and BGR as RGB) at
// 8 or 16 bits, and the 8-bit picture a screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/PixelFormats.h"

namespace PixelFormats {

struct Picture {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 1;        // 1 grey, 3 RGB
    int depth = 8;           // bits a sample takes in `bytes`: 8, or 16 (little-endian)
    int significantBits = 8; // of the camera's samples, which 16-bit pictures hold shifted to the top
    int maximum = 255;       // the highest value a sample may take
    std::vector<unsigned char> bytes;  // rows top to bottom, no padding

    size_t rowBytes() const { return static_cast<size_t>(width) * channels * (depth / 8); }
};

// The camera's samples of a Mono or Bayer frame as a grey picture: packed
// samples unpacked, each at its own value (a Bayer frame as its mosaic);
// bits above the format's depth are cleared. Throws std::invalid_argument
// for other kinds or a frame whose size does not match.
Picture samplePicture(const Format& format, int64_t width, int64_t height, const unsigned char* frame, size_t size);

// The frame as a picture: Mono as grey, Bayer demosaiced (bilinear), colour
// and YCbCr (full-range, as in JPEG) as RGB. Samples deeper than 8 bits give
// a 16-bit picture with each sample shifted to the top of 16 bits.
Picture picture(const Format& format, int64_t width, int64_t height, const unsigned char* frame, size_t size);

// The picture at 8 bits for a screen: 10- to 14-bit samples by their top 8
// bits; 16-bit formats, whose significant bits the format does not tell,
// scaled so that the frame's highest sample is white.
Picture displayPicture(const Format& format, int64_t width, int64_t height, const unsigned char* frame,
                       size_t size);

}  // namespace PixelFormats
