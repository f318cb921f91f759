#include "tools/NetpbmWriter.h"

#include <string>
#include <utility>

namespace GrabTool {

std::vector<unsigned char> encodeNetpbm(const PixelFormats::Picture& picture) {
    const std::string header = std::string(picture.channels == 3 ? "P6" : "P5") + "\n" +
                               std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
                               std::to_string(picture.maximum) + "\n";
    std::vector<unsigned char> encoded(header.begin(), header.end());
    const size_t start = encoded.size();
    encoded.insert(encoded.end(), picture.bytes.begin(), picture.bytes.end());
    if (picture.depth == 16) {
        // The picture's 16-bit samples are little-endian, the file's big-endian.
        for (size_t i = start; i + 1 < encoded.size(); i += 2) std::swap(encoded[i], encoded[i + 1]);
    }
    return encoded;
}

}  // namespace GrabTool
