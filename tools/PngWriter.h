// Saves one frame as a PNG file.
#pragma once

#include <string>

#include "tools/ImageFormat.h"

namespace GrabTool {

// Whether this build's PNG writer takes frames of this layout.
bool pngSupports(const PixelLayout& layout);

// Writes the frame (format.frameBytes() bytes, rows top to bottom) to path.
// Returns "" on success, else the reason.
std::string writePng(const std::string& path, const ImageFormat& format, const void* frame);

}  // namespace GrabTool
