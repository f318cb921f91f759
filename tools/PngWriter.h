// Saves one frame as a PNG file.
#pragma once

#include <cstdio>
#include <string>

#include "tools/ImageFormat.h"

namespace GrabTool {

// Whether this build's PNG writer takes frames of this layout.
bool pngSupports(const PixelLayout& layout);

// Writes the frame (format.frameBytes() bytes, rows top to bottom) into the
// open file and flushes it. Returns "" on success, else the reason.
std::string writePng(std::FILE* file, const ImageFormat& format, const void* frame);

}  // namespace GrabTool
