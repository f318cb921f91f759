#include "tools/DefaultProducer.h"

#include <filesystem>
#include <system_error>

#include "gentl/GenTL.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace GrabTool {
namespace {

// The variables through which the environment names a producer.
constexpr const char* producerVariables[] = {"CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI",
                                             "CORVANE_GIGE_GENTL64_CTI"};

bool environmentNamesProducer() {
    for (const char* name : producerVariables) {
        const auto value = Platform::environmentVariable(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

}  // namespace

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

ProducerChoice chooseProducer(const std::string& producerOption, bool environmentOnly) {
    // An absolute path: the loader would search a bare file name in the
    // system's library folders, not in the current one.
    if (!producerOption.empty()) return {std::filesystem::absolute(producerOption).string(), "--producer", false};
    if (environmentOnly || environmentNamesProducer()) {
        return {Corvane::defaultCtiPath(), "chosen by the CORVANE_* variables", true};
    }
    return {simulatedProducerPath(), "the simulated producer: no --producer and no CORVANE_*_CTI set", false};
}

void configureLibrary(const ProducerChoice& producer, std::optional<int64_t> frameTimeoutMs) {
    if (!producer.fromEnvironment) {
        Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", "coaxpress");
        Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", producer.path.c_str());
    }
    if (frameTimeoutMs) {
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", std::to_string(*frameTimeoutMs).c_str());
    } else if (!Platform::environmentVariable("CORVANE_FRAME_TIMEOUT_MS")) {
        // The library waits without limit in passive mode; a camera that
        // sends nothing must not hang the tool.
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "5000");
    }
    // A person reads the tools' messages: the GenApi arguments name the
    // feature and the value refused.
    if (!Platform::environmentVariable("CORVANE_GENAPI_DETAILS")) {
        Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", "1");
    }
}

}  // namespace GrabTool
