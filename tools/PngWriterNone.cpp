// The PNG writer of a build without libpng.
#include "tools/PngWriter.h"

namespace GrabTool {

bool pngSupported() { return false; }

std::string writePng(const std::string& path, const ImageFormat&, const void*) {
    return "cannot save " + path + ": this build has no PNG support";
}

}  // namespace GrabTool
