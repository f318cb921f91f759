// vantixcam-view: the camera live in a web browser. Opens the camera through
// the library's exports, as a host does, and serves one page on this machine.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tools/DefaultProducer.h"
#include "tools/StopOnSignal.h"
#include "tools/view/Camera.h"
#include "tools/view/FrameStore.h"
#include "tools/view/ProducerFacts.h"
#include "tools/view/SaveFolder.h"
#include "tools/view/ViewOptions.h"
#include "tools/view/ViewServer.h"

namespace ViewTool {
namespace {

// On the standard error: while the camera runs, the standard output belongs
// to the library's messages, which the tool catches call by call.
void printError(const std::string& text) { std::fprintf(stderr, "vantixcam-view: %s\n", text.c_str()); }

std::string shownAddress(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

int view(const ViewOptions& options) {
    GrabTool::StopOnSignal::install();
    SaveFolder saveFolder;
    if (!options.saveFolder.empty()) {
        if (const std::string error = saveFolder.open(options.saveFolder); !error.empty()) {
            printError(error);
            return 1;
        }
    }
    const GrabTool::ProducerChoice producer =
        GrabTool::chooseProducer(options.producer, options.producerFromEnvironment);
    std::printf("producer: %s (%s)\n", producer.path.c_str(), producer.reason.c_str());
    std::fflush(stdout);
    GrabTool::configureLibrary(producer, options.frameTimeoutMs);
    // Before the library opens the camera: a producer may refuse a second open.
    ProducerFacts producerFacts(producer.path);
    FrameStore store;
    Camera camera(options.mode, options.triggerSetup, store);
    if (const std::string error = camera.open(); !error.empty()) {
        printError(error);
        return 1;
    }
    producerFacts.openCounts();
    ViewServer server(camera, store, saveFolder, isLoopback(options.listen), producerFacts);
    std::string error;
    const int port = server.bind(options.listen, options.port, &error);
    if (port < 0) {
        printError(error);
        return 1;
    }
    // Printed before the camera starts: from then on the library's calls
    // catch the standard output.
    if (!isLoopback(options.listen)) {
        printError("serving on " + options.listen + ": whoever reaches this port controls the camera");
    }
    std::printf("vantixcam-view: http://%s:%d/ (Ctrl-C ends)\n", shownAddress(options.listen).c_str(), port);
    std::fflush(stdout);
    if (const CallResult started = camera.start(); !started.ok) {
        printError("the camera did not start (the page's Start tries again): " + started.message);
    }
    std::optional<GrabTool::StopOnSignal> stopOnSignal;
    stopOnSignal.emplace([&server] { server.stop(); });
    const bool served = server.serve();
    stopOnSignal.reset();
    producerFacts.closeCounts();
    camera.close();
    if (!served && GrabTool::StopOnSignal::signalNumber() == 0) {
        printError("serving failed");
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace ViewTool

int main(int argc, char** argv) {
    using namespace ViewTool;
    const ViewParseResult parsed = parseViewOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vantixcam-view: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(viewUsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("vantixcam-view " VANTIX_VERSION);
        return 0;
    }
    try {
        return view(parsed.options);
    } catch (const std::exception& failure) {
        printError(failure.what());
        return 1;
    }
}
