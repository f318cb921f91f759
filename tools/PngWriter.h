// A picture as the bytes of a PNG file.
#pragma once

#include <vector>

#include "tools/FramePicture.h"

namespace GrabTool {

// Whether this build's PNG encoder takes pictures of this depth (8 or 16).
bool pngSupports(int depth);

// The PNG of the picture, compressed for speed. Throws std::runtime_error
// with the reason when encoding fails.
std::vector<unsigned char> encodePng(const PixelFormats::Picture& picture);

}  // namespace GrabTool
