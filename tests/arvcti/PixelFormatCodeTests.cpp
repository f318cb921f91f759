// The tools' pixel format table against Aravis's own list of the naming
// convention's values: a wrong value would make the simulated camera and the
// tools agree with each other and with no real camera.
#include <gtest/gtest.h>

#include <arv.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/PixelFormats.h"

namespace ArvCtiTest {
namespace {

TEST(PixelFormatCodes, AreTheNamingConventionsAsAravisKnowsThem) {
    const std::vector<std::pair<std::string, ArvPixelFormat>> aravis = {
        {"Mono8", ARV_PIXEL_FORMAT_MONO_8},
        {"Mono10", ARV_PIXEL_FORMAT_MONO_10},
        {"Mono12", ARV_PIXEL_FORMAT_MONO_12},
        {"Mono14", ARV_PIXEL_FORMAT_MONO_14},
        {"Mono16", ARV_PIXEL_FORMAT_MONO_16},
        {"Mono10Packed", ARV_PIXEL_FORMAT_MONO_10_PACKED},
        {"Mono12Packed", ARV_PIXEL_FORMAT_MONO_12_PACKED},
        {"BayerGR8", ARV_PIXEL_FORMAT_BAYER_GR_8},
        {"BayerRG8", ARV_PIXEL_FORMAT_BAYER_RG_8},
        {"BayerGB8", ARV_PIXEL_FORMAT_BAYER_GB_8},
        {"BayerBG8", ARV_PIXEL_FORMAT_BAYER_BG_8},
        {"BayerGR10", ARV_PIXEL_FORMAT_BAYER_GR_10},
        {"BayerRG10", ARV_PIXEL_FORMAT_BAYER_RG_10},
        {"BayerGB10", ARV_PIXEL_FORMAT_BAYER_GB_10},
        {"BayerBG10", ARV_PIXEL_FORMAT_BAYER_BG_10},
        {"BayerGR12", ARV_PIXEL_FORMAT_BAYER_GR_12},
        {"BayerRG12", ARV_PIXEL_FORMAT_BAYER_RG_12},
        {"BayerGB12", ARV_PIXEL_FORMAT_BAYER_GB_12},
        {"BayerBG12", ARV_PIXEL_FORMAT_BAYER_BG_12},
        {"BayerGR16", ARV_PIXEL_FORMAT_BAYER_GR_16},
        {"BayerRG16", ARV_PIXEL_FORMAT_BAYER_RG_16},
        {"BayerGB16", ARV_PIXEL_FORMAT_BAYER_GB_16},
        {"BayerBG16", ARV_PIXEL_FORMAT_BAYER_BG_16},
        {"BayerBG10p", ARV_PIXEL_FORMAT_BAYER_BG_10P},
        {"BayerGB10p", ARV_PIXEL_FORMAT_BAYER_GB_10P},
        {"BayerGR10p", ARV_PIXEL_FORMAT_BAYER_GR_10P},
        {"BayerRG10p", ARV_PIXEL_FORMAT_BAYER_RG_10P},
        {"BayerBG12p", ARV_PIXEL_FORMAT_BAYER_BG_12P},
        {"BayerGB12p", ARV_PIXEL_FORMAT_BAYER_GB_12P},
        {"BayerGR12p", ARV_PIXEL_FORMAT_BAYER_GR_12P},
        {"BayerRG12p", ARV_PIXEL_FORMAT_BAYER_RG_12P},
        {"BayerGR12Packed", ARV_PIXEL_FORMAT_BAYER_GR_12_PACKED},
        {"BayerRG12Packed", ARV_PIXEL_FORMAT_BAYER_RG_12_PACKED},
        {"BayerGB12Packed", ARV_PIXEL_FORMAT_BAYER_GB_12_PACKED},
        {"BayerBG12Packed", ARV_PIXEL_FORMAT_BAYER_BG_12_PACKED},
        {"BayerGR10Packed", ARV_PIXEL_FORMAT_BAYER_GR_10_PACKED},
        {"BayerRG10Packed", ARV_PIXEL_FORMAT_BAYER_RG_10_PACKED},
        {"BayerGB10Packed", ARV_PIXEL_FORMAT_BAYER_GB_10_PACKED},
        {"BayerBG10Packed", ARV_PIXEL_FORMAT_BAYER_BG_10_PACKED},
        {"RGB8", ARV_PIXEL_FORMAT_RGB_8_PACKED},
        {"BGR8", ARV_PIXEL_FORMAT_BGR_8_PACKED},
        {"RGBa8", ARV_PIXEL_FORMAT_RGBA_8_PACKED},
        {"BGRa8", ARV_PIXEL_FORMAT_BGRA_8_PACKED},
    };
    for (const auto& [name, code] : aravis) {
        const PixelFormats::Format* format = PixelFormats::find(name);
        ASSERT_NE(format, nullptr) << name;
        EXPECT_EQ(format->code, code) << name;
    }
    // Every value, those Aravis does not list too (Mono10p, Mono12p, the
    // YCbCr formats), tells the bits a pixel takes in bits 16 to 23 and
    // whether it is monochrome (1) or colour (2) in its top byte.
    for (const auto& format : PixelFormats::all) {
        EXPECT_EQ(static_cast<int>(ARV_PIXEL_FORMAT_BIT_PER_PIXEL(format.code)), format.bitsPerPixel) << format.name;
        const bool grey = format.kind == PixelFormats::Kind::Mono || format.kind == PixelFormats::Kind::Bayer;
        EXPECT_EQ(format.code >> 24, grey ? 1u : 2u) << format.name << ": monochrome (1) or colour (2)";
    }
}

}  // namespace
}  // namespace ArvCtiTest
