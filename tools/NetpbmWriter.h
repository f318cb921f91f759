// Saves one frame as a binary PGM (grey, 8 or 16 bits) or PPM (RGB8) file,
// formats that need no library.
#pragma once

#include <string>

#include "tools/ImageFormat.h"

namespace GrabTool {

// Returns "" on success, else the reason.
std::string writeNetpbm(const std::string& path, const ImageFormat& format, const void* frame);

}  // namespace GrabTool
