// The conversions are ours rather than a library's: the tools build for
// Linux and for Windows with MinGW, and no maintained Debian library that
// demosaics or converts YCbCr (OpenCV, libdc1394) builds for both; each
// conversion is a few lines of a published definition, tested against a
// reference written from that definition.
#include "tools/FramePicture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace PixelFormats {
namespace {

void checkSize(const Format& format, int64_t width, int64_t height, size_t size) {
    // The sign tests come first, so frameBytes sees only a positive pixel count here; the message
    // applies the same test and reports 0 bytes for an empty or negative size.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(size) != frameBytes(format, width * height)) {
        throw std::invalid_argument("a frame of " + std::to_string(size) + " bytes is not " + std::to_string(width) +
                                    " x " + std::to_string(height) + " " + std::string(format.name) + " (" +
                                    std::to_string(width > 0 && height > 0 ? frameBytes(format, width * height) : 0) +
                                    " bytes)");
    }
}

// Sample i of a Mono or Bayer frame, its bits above the format's depth cleared.
uint16_t sampleAt(const Format& format, const unsigned char* frame, size_t size, size_t i) {
    const uint32_t mask = (1u << format.bits) - 1;
    switch (format.packing) {
        case Packing::None:
            if (format.bitsPerPixel == 8) return frame[i];
            return static_cast<uint16_t>((frame[2 * i] | (frame[2 * i + 1] << 8)) & mask);
        // Samples follow one another from the lowest bit up, without gaps. At 10 bits, sample 3
        // starts at bit 30: byte 3 shifted right by 6 gives its low two bits, byte 4 the rest. A
        // third byte would lie past a 5-byte frame, hence the bound on size.
        case Packing::LsbFirst: {
            const size_t bit = i * static_cast<size_t>(format.bits);
            uint32_t word = 0;
            // The three bytes that hold the sample, fewer at the frame's end.
            for (size_t k = 0; k < 3 && bit / 8 + k < size; ++k) word |= static_cast<uint32_t>(frame[bit / 8 + k]) << (8 * k);
            return static_cast<uint16_t>((word >> (bit % 8)) & mask);
        }
        // Two samples share three bytes: the outer bytes hold the high eight bits of each, the
        // middle one the low bits of both. At 12 bits, AB 21 CD (hex) gives AB1 and then CD2.
        case Packing::PairIn3: {
            const unsigned char* group = frame + 3 * (i / 2);
            const int lowBits = format.bits - 8;  // in the middle byte's low (even sample) or high nibble
            if (i % 2 == 0) return static_cast<uint16_t>((group[0] << lowBits) | (group[1] & ((1 << lowBits) - 1)));
            return static_cast<uint16_t>((group[2] << lowBits) | ((group[1] >> 4) & ((1 << lowBits) - 1)));
        }
    }
    return 0;
}

// Callers run checkSize first: except for LsbFirst, sampleAt reads the frame without comparing the
// index with its size.
std::vector<uint16_t> samples(const Format& format, const unsigned char* frame, size_t size, size_t count) {
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = sampleAt(format, frame, size, i);
    return values;
}

// The index is also the channel's place in an RGB pixel; every letter other than R and G counts as
// blue.
int colourIndex(char colour) { return colour == 'R' ? 0 : colour == 'G' ? 1 : 2; }

// Bilinear demosaicing: a pixel keeps its own colour's sample; each other
// colour is the mean of that colour's samples among its eight neighbours
// inside the frame, rounded half up.
std::vector<uint16_t> demosaic(const Format& format, const std::vector<uint16_t>& mosaic, int64_t width,
                               int64_t height) {
    // The order's four letters are the mosaic's repeating 2 x 2 tile, row by row: with RGGB, x =
    // 3, y = 2 picks letter 1, a green.
    auto colourAt = [&](int64_t x, int64_t y) { return colourIndex(format.order[(y % 2) * 2 + (x % 2)]); };
    std::vector<uint16_t> rgb(mosaic.size() * 3);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count[3] = {0, 0, 0};
            // The window is cut at the frame's edges, so in a frame of at least 2 x 2 pixels a
            // corner pixel has three neighbours. Eight 16-bit samples add up to at most 524280,
            // well within 32 bits.
            for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    if (nx == x && ny == y) continue;
                    const int colour = colourAt(nx, ny);
                    sum[colour] += mosaic[static_cast<size_t>(ny * width + nx)];
                    ++count[colour];
                }
            }
            const size_t pixel = static_cast<size_t>(y * width + x);
            const int own = colourAt(x, y);
            for (int colour = 0; colour < 3; ++colour) {
                // A colour can have no neighbour when the frame is one pixel wide or high, and
                // then stays 0 instead of dividing by zero. Otherwise half the count is added
                // before the division: samples 10 and 11 give (21 + 1) / 2 = 11.
                rgb[pixel * 3 + colour] = colour == own ? mosaic[pixel]
                                          : count[colour] == 0
                                              ? 0
                                              : static_cast<uint16_t>((sum[colour] + count[colour] / 2) / count[colour]);
            }
        }
    }
    return rgb;
}

// The clamp must precede the cast, because converting a double outside the range of uint8_t is
// undefined; strong chroma does push results below 0 or above 255.
uint8_t clampedRound(double value) { return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0)); }

// YCbCr 4:2:2 as in JPEG (full range, BT.601 weights); each pair of pixels
// in the frame's order shares one Cb and one Cr.
std::vector<unsigned char> ycbcrToRgb(const Format& format, const unsigned char* frame, size_t pixels) {
    // Every order other than YCbYCr is read as Cb, Y, Cr, Y.
    const bool yFirst = format.order == "YCbYCr";
    std::vector<unsigned char> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        // Four bytes carry two pixels, so pixel 5 reads the group at byte 8 and, being odd, takes
        // its second Y.
        const unsigned char* pair = frame + 4 * (i / 2);
        const double y = yFirst ? pair[i % 2 == 0 ? 0 : 2] : pair[i % 2 == 0 ? 1 : 3];
        const double cb = (yFirst ? pair[1] : pair[0]) - 128.0;
        const double cr = (yFirst ? pair[3] : pair[2]) - 128.0;
        rgb[3 * i] = clampedRound(y + 1.402 * cr);
        rgb[3 * i + 1] = clampedRound(y - 0.344136 * cb - 0.714136 * cr);
        rgb[3 * i + 2] = clampedRound(y + 1.772 * cb);
    }
    return rgb;
}

// The bytes stay empty here; each caller fills them to match the shape.
Picture shaped(int64_t width, int64_t height, int channels, int depth, int significantBits, int maximum) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = channels;
    picture.depth = depth;
    picture.significantBits = significantBits;
    picture.maximum = maximum;
    return picture;
}

// Values into a picture's bytes: 8 bits as they are, else 16-bit
// little-endian shifted left by `shift`.
void store(Picture& picture, const std::vector<uint16_t>& values, int shift) {
    // The shift is not applied at this depth, and each value is narrowed to one byte, so values
    // must not exceed 255.
    if (picture.depth == 8) {
        picture.bytes.assign(values.begin(), values.end());
        return;
    }
    picture.bytes.resize(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto value = static_cast<uint16_t>(values[i] << shift);
        picture.bytes[2 * i] = static_cast<unsigned char>(value & 0xFF);
        picture.bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
}

}  // namespace

Picture samplePicture(const Format& format, int64_t width, int64_t height, const unsigned char* frame, size_t size) {
    if (format.kind != Kind::Mono && format.kind != Kind::Bayer) {
        throw std::invalid_argument(std::string(format.name) + " frames hold more than one sample a pixel");
    }
    checkSize(format, width, height, size);
    // With no shift in store, the maximum is the format's own: 1023 for 10 bits, held in 16-bit
    // samples.
    Picture picture = shaped(width, height, 1, format.bits == 8 ? 8 : 16, format.bits, (1 << format.bits) - 1);
    store(picture, samples(format, frame, size, static_cast<size_t>(width * height)), 0);
    return picture;
}

Picture picture(const Format& format, int64_t width, int64_t height, const unsigned char* frame, size_t size) {
    checkSize(format, width, height, size);
    const auto pixels = static_cast<size_t>(width * height);
    const int depth = format.bits == 8 ? 8 : 16;
    // A 12-bit sample moves up by 4, so its highest value, 4095, becomes 65520, a little under the
    // picture's maximum of 65535; a 16-bit sample stays where it is.
    const int shift = 16 - format.bits;
    switch (format.kind) {
        case Kind::Mono: {
            Picture grey = shaped(width, height, 1, depth, format.bits, depth == 8 ? 255 : 65535);
            store(grey, samples(format, frame, size, pixels), depth == 8 ? 0 : shift);
            return grey;
        }
        case Kind::Bayer: {
            Picture rgb = shaped(width, height, 3, depth, format.bits, depth == 8 ? 255 : 65535);
            // Demosaicing runs on the unshifted samples, so means are rounded to a whole step of
            // the camera's own depth and the shift follows in store.
            store(rgb, demosaic(format, samples(format, frame, size, pixels), width, height), depth == 8 ? 0 : shift);
            return rgb;
        }
        case Kind::Colour: {
            Picture rgb = shaped(width, height, 3, 8, 8, 255);
            rgb.bytes.resize(pixels * 3);
            // The order's length is the number of bytes a pixel takes, and each letter's position
            // is its byte offset: BGR gives stride 3 with red at 2. The order must name R, G and
            // B.
            const size_t stride = format.order.size();
            const size_t red = format.order.find('R');
            const size_t green = format.order.find('G');
            const size_t blue = format.order.find('B');
            for (size_t i = 0; i < pixels; ++i) {
                rgb.bytes[3 * i] = frame[i * stride + red];
                rgb.bytes[3 * i + 1] = frame[i * stride + green];
                rgb.bytes[3 * i + 2] = frame[i * stride + blue];
            }
            return rgb;
        }
        case Kind::YCbCr422: {
            Picture rgb = shaped(width, height, 3, 8, 8, 255);
            rgb.bytes = ycbcrToRgb(format, frame, pixels);
            return rgb;
        }
    }
    throw std::invalid_argument("unknown pixel format kind");
}

Picture displayPicture(const Format& format, int64_t width, int64_t height, const unsigned char* frame,
                       size_t size) {
    Picture full = picture(format, width, height, frame, size);
    if (full.depth == 8) return full;
    const size_t values = full.bytes.size() / 2;
    auto value = [&](size_t i) { return static_cast<uint32_t>(full.bytes[2 * i] | (full.bytes[2 * i + 1] << 8)); };
    Picture shown = shaped(width, height, full.channels, 8, 8, 255);
    shown.bytes.resize(values);
    if (format.bits < 16) {
        // The picture already holds these samples at the top of 16 bits, so the high byte is the
        // sample's top eight bits: 12-bit ABC (hex) is stored as ABC0 and shown as AB.
        for (size_t i = 0; i < values; ++i) shown.bytes[i] = static_cast<unsigned char>(value(i) >> 8);
        return shown;
    }
    // One maximum serves all channels, which keeps the proportions between the colours.
    uint32_t highest = 0;
    for (size_t i = 0; i < values; ++i) highest = std::max(highest, value(i));
    // An all-zero frame returns here as black, since resize has zeroed the bytes; going on would
    // divide by zero.
    if (highest == 0) return shown;
    // The product is at most 65535 * 255, which fits 32 bits. With a highest value of 4000, 1000
    // becomes 63, the fraction dropped.
    for (size_t i = 0; i < values; ++i) shown.bytes[i] = static_cast<unsigned char>(value(i) * 255 / highest);
    return shown;
}

}  // namespace PixelFormats
