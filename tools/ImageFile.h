// Saved frames: the file type named by the path's extension, the checks made
// before the camera starts, and writing one frame.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/ImageFormat.h"

namespace GrabTool {

// Png: the picture (Bayer demosaiced, colour and YCbCr as RGB, deeper than
// 8 bits as 16-bit). Pgm: the samples of a Mono or Bayer frame (packed ones
// unpacked). Ppm: the picture of a colour frame. Raw: the frame's bytes as
// the camera sent them.
enum class ImageFileType { Png, Pgm, Ppm, Raw };

// The type of ".png", ".pgm", ".ppm" or ".raw" (in any letter case); nullopt
// for any other extension or none.
std::optional<ImageFileType> imageFileType(const std::string& path);

// "" when this build can save frames of the format as the type, else why not.
std::string checkSavable(ImageFileType type, const ImageFormat& format);

// "" when a file can be written at path (a file made for the test is removed
// again; an existing one is left as it is), else why not.
std::string checkWritable(const std::string& path);

// The file's bytes for one frame (format.frameBytes() bytes, rows top to
// bottom). Throws std::exception with the reason when the frame cannot be
// saved so.
std::vector<unsigned char> encodeImage(ImageFileType type, const ImageFormat& format, const unsigned char* frame,
                                       size_t size);

// Writes the frame (format.frameBytes() bytes) to path. Returns "" on
// success, else the reason; no partial file is left behind.
std::string writeImage(const std::string& path, ImageFileType type, const ImageFormat& format, const void* frame);

// Writes the frame into an open file and flushes it; "" or the reason.
std::string writeImage(std::FILE* file, ImageFileType type, const ImageFormat& format, const void* frame);

// Removes a file that was written only in part (only a plain file: a device
// such as /dev/full stays).
void removePartialFile(const std::string& path);

}  // namespace GrabTool
