// The PNG that the page shows of a frame: its picture at 8 bits (Mono8, RGB8
// and the other 8-bit formats with the camera's exact values, Bayer
// demosaiced, 10- to 14-bit samples by their top 8 bits, 16-bit formats
// scaled so that the frame's highest sample is white).
#pragma once

#include <cstddef>
#include <vector>

#include "tools/ImageFormat.h"

namespace ViewTool {

// Throws std::exception when the frame does not match the format or the
// encoder fails.
std::vector<unsigned char> displayPng(const GrabTool::ImageFormat& format, const unsigned char* frame, size_t size);

}  // namespace ViewTool
