#include "tools/DefaultProducer.h"

#include <filesystem>
#include <system_error>

#include "platform/ToolSupport.h"

namespace GrabTool {

std::string simulatedProducerPath() {
    const std::filesystem::path folder = Platform::executableDirectory();
    const std::filesystem::path beside = folder / "simcti.cti";
    const std::filesystem::path installed = folder / VANTIX_PRODUCER_FROM_TOOLS / "simcti.cti";
    std::error_code ignored;
    if (!std::filesystem::exists(beside, ignored) && std::filesystem::exists(installed, ignored)) {
        return installed.lexically_normal().string();
    }
    return beside.string();
}

}  // namespace GrabTool
