// Saved frames: the file type named by the path's extension, the checks made
// before the camera starts, and writing one frame.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "tools/ImageFormat.h"

namespace GrabTool {

enum class ImageFileType { Png, Pgm, Ppm };

// The type of ".png", ".pgm" or ".ppm" (in any letter case); nullopt for any
// other extension or none.
std::optional<ImageFileType> imageFileType(const std::string& path);

// "" when this build can save frames of the format as the type, else why not.
std::string checkSavable(ImageFileType type, const ImageFormat& format);

// "" when a file can be written at path (a file made for the test is removed
// again; an existing one is left as it is), else why not.
std::string checkWritable(const std::string& path);

// Writes the frame (format.frameBytes() bytes, rows top to bottom). Returns
// "" on success, else the reason; no partial file is left behind.
std::string writeImage(const std::string& path, ImageFileType type, const ImageFormat& format, const void* frame);

// Writes the frame into an open file and flushes it; "" or the reason.
std::string writeImage(std::FILE* file, ImageFileType type, const ImageFormat& format, const void* frame);

// Removes a file that was written only in part (only a plain file: a device
// such as /dev/full stays).
void removePartialFile(const std::string& path);

}  // namespace GrabTool
