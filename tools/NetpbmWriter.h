// A picture as the bytes of a binary PGM (grey) or PPM (RGB) file, formats
// that need no library.
#pragma once

#include <vector>

#include "tools/FramePicture.h"

namespace GrabTool {

// The file's largest value is the picture's maximum (1023 for the samples of
// a 10-bit camera); 16-bit samples are written big-endian, as Netpbm has them.
std::vector<unsigned char> encodeNetpbm(const PixelFormats::Picture& picture);

}  // namespace GrabTool
