// The PNG that the page shows of a frame: Mono8 and RGB8 as they are (so the
// page holds the camera's exact pixels), Mono16 scaled to 8 bits so that the
// frame's highest sample is white (a 10- or 12-bit camera is not shown black).
#pragma once

#include <cstddef>
#include <vector>

#include "tools/ImageFormat.h"

namespace ViewTool {

// Throws std::runtime_error when the frame does not match the format or
// libpng fails.
std::vector<unsigned char> displayPng(const GrabTool::ImageFormat& format, const unsigned char* frame, size_t size);

}  // namespace ViewTool
