/*
 * Makes the PNG in two steps, an 8-bit picture and its encoding, and refuses a format without a
 * pixel description, whose pointer it would otherwise dereference.
 */
#include "tools/view/DisplayPng.h"

#include <stdexcept>

#include "tools/FramePicture.h"
#include "tools/PngWriter.h"

namespace ViewTool {

std::vector<unsigned char> displayPng(const GrabTool::ImageFormat& format, const unsigned char* frame, size_t size) {
    if (format.pixel == nullptr) throw std::invalid_argument("no pixel format");
    return GrabTool::encodePng(PixelFormats::displayPicture(*format.pixel, format.width, format.height, frame, size));
}

}  // namespace ViewTool
