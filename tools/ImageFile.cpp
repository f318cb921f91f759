#include "tools/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/NetpbmWriter.h"
#include "tools/PngWriter.h"

namespace GrabTool {

std::optional<ImageFileType> imageFileType(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return ImageFileType::Png;
    if (extension == ".pgm") return ImageFileType::Pgm;
    if (extension == ".ppm") return ImageFileType::Ppm;
    return std::nullopt;
}

std::string checkSavable(ImageFileType type, const ImageFormat& format) {
    const bool grey = format.layout.channels == 1;
    switch (type) {
        case ImageFileType::Png:
            if (pngSupports(format.layout)) return {};
            return "this build saves " + format.pixelFormat + " frames as PGM, not PNG (use a .pgm file)";
        case ImageFileType::Pgm:
            if (grey) return {};
            return "a PGM file holds grey frames, not " + format.pixelFormat + " (use a .ppm or .png file)";
        case ImageFileType::Ppm:
            if (!grey && format.layout.bitsPerChannel == 8) return {};
            return "a PPM file holds RGB8 frames, not " + format.pixelFormat + " (use a .pgm or .png file)";
    }
    return "unknown file type";
}

std::string checkWritable(const std::string& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    // Appending neither truncates an existing file nor changes its content.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::fclose(file);
    if (!existed) std::filesystem::remove(path, ignored);
    return {};
}

std::string writeImage(std::FILE* file, ImageFileType type, const ImageFormat& format, const void* frame) {
    return type == ImageFileType::Png ? writePng(file, format, frame) : writeNetpbm(file, format, frame);
}

std::string writeImage(const std::string& path, ImageFileType type, const ImageFormat& format, const void* frame) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::string failure = writeImage(file, type, format, frame);
    if (std::fclose(file) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty()) return {};
    // A half-written file would look like a picture; none is left behind.
    removePartialFile(path);
    return "cannot write " + path + ": " + failure;
}

void removePartialFile(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}

}  // namespace GrabTool
