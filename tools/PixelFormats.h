// The pixel formats the tools read, by their names and values of the GenICam
// pixel format naming convention, and each one's layout: how many bits a
// sample holds, how many a pixel takes in the frame, and how samples are
// packed. The simulated camera offers exactly these formats (it reads this
// table), so that every one of them is tested end to end.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace PixelFormats {

enum class Kind {
    Mono,    // one grey sample a pixel
    Bayer,   // one sample a pixel, its colour set by a 2 x 2 colour filter pattern
    Colour,  // three colour samples a pixel (and a fourth, alpha, in some)
    YCbCr422 // two pixels share one Cb and one Cr: Y, Cb, Y, Cr in the order given
};

enum class Packing {
    None,       // each sample in 1 or 2 bytes, 16-bit samples little-endian
    LsbFirst,   // the "p" formats: one stream of bits, each sample's lowest bit first
    PairIn3     // the "Packed" formats: two samples in three bytes, high bits in bytes 0 and 2
};

struct Format {
    std::string_view name;
    uint32_t code;          // the naming convention's value (BUFFER_INFO_PIXELFORMAT)
    Kind kind;
    int bits;               // significant bits of a sample
    int bitsPerPixel;       // bits a pixel takes in the frame
    Packing packing;
    // Bayer: the filter colours of the top-left 2 x 2 block, row by row
    // ("RGGB"); Colour: the samples of a pixel in order ("BGRa"); YCbCr422:
    // the bytes of a pixel pair ("YCbYCr" is Y0 Cb Y1 Cr).
    std::string_view order;
};

inline constexpr std::array<Format, 47> all = {{
    {"Mono8", 0x01080001, Kind::Mono, 8, 8, Packing::None, ""},
    {"Mono10", 0x01100003, Kind::Mono, 10, 16, Packing::None, ""},
    {"Mono12", 0x01100005, Kind::Mono, 12, 16, Packing::None, ""},
    {"Mono14", 0x01100025, Kind::Mono, 14, 16, Packing::None, ""},
    {"Mono16", 0x01100007, Kind::Mono, 16, 16, Packing::None, ""},
    {"Mono10p", 0x010A0046, Kind::Mono, 10, 10, Packing::LsbFirst, ""},
    {"Mono12p", 0x010C0047, Kind::Mono, 12, 12, Packing::LsbFirst, ""},
    {"Mono10Packed", 0x010C0004, Kind::Mono, 10, 12, Packing::PairIn3, ""},
    {"Mono12Packed", 0x010C0006, Kind::Mono, 12, 12, Packing::PairIn3, ""},

    {"BayerRG8", 0x01080009, Kind::Bayer, 8, 8, Packing::None, "RGGB"},
    {"BayerGR8", 0x01080008, Kind::Bayer, 8, 8, Packing::None, "GRBG"},
    {"BayerGB8", 0x0108000A, Kind::Bayer, 8, 8, Packing::None, "GBRG"},
    {"BayerBG8", 0x0108000B, Kind::Bayer, 8, 8, Packing::None, "BGGR"},
    {"BayerRG10", 0x0110000D, Kind::Bayer, 10, 16, Packing::None, "RGGB"},
    {"BayerGR10", 0x0110000C, Kind::Bayer, 10, 16, Packing::None, "GRBG"},
    {"BayerGB10", 0x0110000E, Kind::Bayer, 10, 16, Packing::None, "GBRG"},
    {"BayerBG10", 0x0110000F, Kind::Bayer, 10, 16, Packing::None, "BGGR"},
    {"BayerRG12", 0x01100011, Kind::Bayer, 12, 16, Packing::None, "RGGB"},
    {"BayerGR12", 0x01100010, Kind::Bayer, 12, 16, Packing::None, "GRBG"},
    {"BayerGB12", 0x01100012, Kind::Bayer, 12, 16, Packing::None, "GBRG"},
    {"BayerBG12", 0x01100013, Kind::Bayer, 12, 16, Packing::None, "BGGR"},
    {"BayerRG16", 0x0110002F, Kind::Bayer, 16, 16, Packing::None, "RGGB"},
    {"BayerGR16", 0x0110002E, Kind::Bayer, 16, 16, Packing::None, "GRBG"},
    {"BayerGB16", 0x01100030, Kind::Bayer, 16, 16, Packing::None, "GBRG"},
    {"BayerBG16", 0x01100031, Kind::Bayer, 16, 16, Packing::None, "BGGR"},
    {"BayerRG10p", 0x010A0058, Kind::Bayer, 10, 10, Packing::LsbFirst, "RGGB"},
    {"BayerGR10p", 0x010A0056, Kind::Bayer, 10, 10, Packing::LsbFirst, "GRBG"},
    {"BayerGB10p", 0x010A0054, Kind::Bayer, 10, 10, Packing::LsbFirst, "GBRG"},
    {"BayerBG10p", 0x010A0052, Kind::Bayer, 10, 10, Packing::LsbFirst, "BGGR"},
    {"BayerRG12p", 0x010C0059, Kind::Bayer, 12, 12, Packing::LsbFirst, "RGGB"},
    {"BayerGR12p", 0x010C0057, Kind::Bayer, 12, 12, Packing::LsbFirst, "GRBG"},
    {"BayerGB12p", 0x010C0055, Kind::Bayer, 12, 12, Packing::LsbFirst, "GBRG"},
    {"BayerBG12p", 0x010C0053, Kind::Bayer, 12, 12, Packing::LsbFirst, "BGGR"},
    {"BayerRG10Packed", 0x010C0027, Kind::Bayer, 10, 12, Packing::PairIn3, "RGGB"},
    {"BayerGR10Packed", 0x010C0026, Kind::Bayer, 10, 12, Packing::PairIn3, "GRBG"},
    {"BayerGB10Packed", 0x010C0028, Kind::Bayer, 10, 12, Packing::PairIn3, "GBRG"},
    {"BayerBG10Packed", 0x010C0029, Kind::Bayer, 10, 12, Packing::PairIn3, "BGGR"},
    {"BayerRG12Packed", 0x010C002B, Kind::Bayer, 12, 12, Packing::PairIn3, "RGGB"},
    {"BayerGR12Packed", 0x010C002A, Kind::Bayer, 12, 12, Packing::PairIn3, "GRBG"},
    {"BayerGB12Packed", 0x010C002C, Kind::Bayer, 12, 12, Packing::PairIn3, "GBRG"},
    {"BayerBG12Packed", 0x010C002D, Kind::Bayer, 12, 12, Packing::PairIn3, "BGGR"},

    {"RGB8", 0x02180014, Kind::Colour, 8, 24, Packing::None, "RGB"},
    {"BGR8", 0x02180015, Kind::Colour, 8, 24, Packing::None, "BGR"},
    {"RGBa8", 0x02200016, Kind::Colour, 8, 32, Packing::None, "RGBa"},
    {"BGRa8", 0x02200017, Kind::Colour, 8, 32, Packing::None, "BGRa"},
    {"YCbCr422_8", 0x0210003B, Kind::YCbCr422, 8, 16, Packing::None, "YCbYCr"},
    {"YCbCr422_8_CbYCrY", 0x02100043, Kind::YCbCr422, 8, 16, Packing::None, "CbYCrY"},
}};

// The format of that name, null for one the tools do not read.
inline const Format* find(std::string_view name) {
    for (const Format& format : all) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// The bytes of a frame of `pixels` pixels: packed formats run as one stream
// over the whole frame, with no padding at the ends of lines; a last group
// that is not full takes its bytes all the same.
inline constexpr int64_t frameBytes(const Format& format, int64_t pixels) {
    return (pixels * format.bitsPerPixel + 7) / 8;
}

}  // namespace PixelFormats
