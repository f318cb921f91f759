// Saves one frame as a binary PGM (grey, 8 or 16 bits) or PPM (RGB8) file,
// formats that need no library.
#pragma once

#include <cstdio>
#include <string>

#include "tools/ImageFormat.h"

namespace GrabTool {

// Writes into the open file and flushes it. Returns "" on success, else the
// reason.
std::string writeNetpbm(std::FILE* file, const ImageFormat& format, const void* frame);

}  // namespace GrabTool
