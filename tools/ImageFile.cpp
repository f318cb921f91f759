/*
 * Decides whether and how a camera frame becomes a file, and writes it. The extension picks the
 * type, checkSavable compares that type with the pixel format, and checkWritable probes the path.
 * encodeImage builds the whole file in memory and reports trouble by throwing; both writeImage
 * overloads turn that into a returned text, where an empty one means success. The overload taking
 * a path opens and closes the file around the one taking a stream, and removes the file if
 * anything failed.
 */
#include "tools/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "tools/FramePicture.h"
#include "tools/NetpbmWriter.h"
#include "tools/PngWriter.h"

namespace GrabTool {

using PixelFormats::Kind;

std::optional<ImageFileType> imageFileType(const std::string& path) {
    // Only the last extension counts, dot included: "a.b.PNG" gives ".png". A bare ".png" is a
    // file name without extension, so it yields nullopt.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return ImageFileType::Png;
    if (extension == ".pgm") return ImageFileType::Pgm;
    if (extension == ".ppm") return ImageFileType::Ppm;
    if (extension == ".raw") return ImageFileType::Raw;
    return std::nullopt;
}

std::string checkSavable(ImageFileType type, const ImageFormat& format) {
    // format.pixel must be set, as it is in each format imageFormat returns.
    const Kind kind = format.pixel->kind;
    const bool oneSample = kind == Kind::Mono || kind == Kind::Bayer;
    switch (type) {
        case ImageFileType::Png:
            // Any depth other than 8 bits, such as 10 or 12, is stored as 16-bit samples, so the
            // PNG writer is asked for that depth.
            if (pngSupports(format.pixel->bits == 8 ? 8 : 16)) return {};
            return "this build writes 8-bit PNG files only, and " + format.pixelFormat + " makes a 16-bit picture (use " +
                   (kind == Kind::Mono ? ".pgm" : ".ppm") + " or .raw)";
        case ImageFileType::Pgm:
            if (oneSample) return {};
            return "a PGM file holds the samples of Mono and Bayer frames, not " + format.pixelFormat +
                   " (use .png, .ppm or .raw)";
        case ImageFileType::Ppm:
            // Bayer passes here as well as under Pgm: PPM gets the colour picture made from it,
            // PGM its plain samples.
            if (kind != Kind::Mono) return {};
            return "a PPM file holds colour pictures, not " + format.pixelFormat + " (use .png, .pgm or .raw)";
        case ImageFileType::Raw: return {};
    }
    return "unknown file type";
}

std::string checkWritable(const std::string& path) {
    std::error_code ignored;
    // Asked before fopen, which creates a missing file; afterwards the probe could not be told
    // from a file of the user's.
    const bool existed = std::filesystem::exists(path, ignored);
    // Appending neither truncates an existing file nor changes its content.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::fclose(file);
    if (!existed) std::filesystem::remove(path, ignored);
    return {};
}

std::vector<unsigned char> encodeImage(ImageFileType type, const ImageFormat& format, const unsigned char* frame,
                                       size_t size) {
    // Repeated here so that a caller who skipped the check gets the same reason as an exception.
    if (const std::string error = checkSavable(type, format); !error.empty()) throw std::invalid_argument(error);
    const PixelFormats::Format& pixel = *format.pixel;
    switch (type) {
        case ImageFileType::Png: return encodePng(PixelFormats::picture(pixel, format.width, format.height, frame, size));
        case ImageFileType::Ppm:
            return encodeNetpbm(PixelFormats::picture(pixel, format.width, format.height, frame, size));
        case ImageFileType::Pgm:
            return encodeNetpbm(PixelFormats::samplePicture(pixel, format.width, format.height, frame, size));
        case ImageFileType::Raw:
            // Raw bytes go out unconverted, so only this comparison catches a frame whose size
            // does not fit the format.
            if (static_cast<int64_t>(size) != format.frameBytes()) {
                throw std::invalid_argument("a frame of " + std::to_string(size) + " bytes is not " +
                                            std::to_string(format.frameBytes()) + " bytes of " + format.pixelFormat);
            }
            return std::vector<unsigned char>(frame, frame + size);
    }
    throw std::invalid_argument("unknown file type");
}

std::string writeImage(std::FILE* file, ImageFileType type, const ImageFormat& format, const void* frame) {
    std::vector<unsigned char> bytes;
    try {
        // Encoding finishes before the first byte is written, so a frame that cannot be encoded
        // leaves the stream untouched.
        bytes = encodeImage(type, format, static_cast<const unsigned char*>(frame),
                            static_cast<size_t>(format.frameBytes()));
    } catch (const std::exception& error) {
        return error.what();
    }
    // fwrite may only fill the stream's buffer; the flush brings an error such as a full disk to
    // light while it can still be returned.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        return std::strerror(errno);
    }
    return {};
}

std::string writeImage(const std::string& path, ImageFileType type, const ImageFormat& format, const void* frame) {
    // "wb" empties an existing file at once, so its old content is gone even if the write fails
    // later.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::string failure = writeImage(file, type, format, frame);
    // The file is closed in either case, but an earlier failure is kept, being closer to the
    // cause.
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
