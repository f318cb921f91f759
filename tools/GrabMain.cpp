// vantixcam-grab: grabs frames through the library's twelve exports, as a
// host application does, and prints what it measured.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "api/vantixcam.h"
#include "gentl/GenTL.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tools/DefaultProducer.h"
#include "tools/GenapiCodes.h"
#include "tools/GrabOptions.h"
#include "tools/GrabStatistics.h"
#include "tools/ImageFile.h"
#include "tools/ImageFormat.h"
#include "tools/LibraryOutput.h"
#include "tools/ProducerInventory.h"
#include "tools/StreamCounts.h"
#include "tools/ProgressBar.h"
#include "tools/SecondReport.h"
#include "tools/StopOnSignal.h"

namespace GrabTool {
namespace {

using Clock = std::chrono::steady_clock;

int64_t nanosecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

void printError(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "vantixcam-grab: %s\n", text.c_str());
    std::fflush(stderr);
}

LibraryOutput& libraryOutput() {
    static LibraryOutput output;
    return output;
}

// After a library call: on failure, the library's message (printed without a
// line end, and caught) goes to the standard output with a line end and the
// meaning of a GenApi code, then the name of the call to the standard error.
bool reported(int result, const std::string& message, const std::string& call) {
    if (result == 0) {
        std::fputs(message.c_str(), stdout);
        return true;
    }
    std::printf("%s\n", explainGenapiCode(message).c_str());
    printError(call + " failed");
    return false;
}

// Runs one library call with its output caught; true when it succeeded.
template <typename Call>
bool succeeded(const std::string& call, const Call& function) {
    libraryOutput().begin();
    const int result = function();
    return reported(result, libraryOutput().end(), call);
}

// Owns the live state: whatever way the grab ends, the camera is stopped and
// the live state disposed of.
class LiveStateGuard {
public:
    ~LiveStateGuard() { release(); }

    bool init(Mode mode) {
        const int passive = mode == Mode::Passive ? 1 : 0;
        const int cycle = mode == Mode::CycleStart ? 1 : 0;
        libraryOutput().begin();
        const int result = Corvane_Init(passive, cycle);
        initMessage_ = libraryOutput().end();
        initialised_ = reported(result, initMessage_,
                                "Corvane_Init(" + std::to_string(passive) + ", " + std::to_string(cycle) + ")");
        return initialised_;
    }
    // What the library said in Corvane_Init.
    const std::string& initMessage() const { return initMessage_; }
    bool start() {
        started_ = succeeded("Corvane_CameraStart()", [] { return Corvane_CameraStart(); });
        return started_;
    }
    // Stops and disposes; true when both calls that were due succeeded.
    bool release() {
        bool ok = true;
        if (started_) ok = succeeded("Corvane_CameraStop()", [] { return Corvane_CameraStop(); }) && ok;
        started_ = false;
        if (initialised_) ok = succeeded("Corvane_Dispose()", [] { return Corvane_Dispose(); }) && ok;
        initialised_ = false;
        return ok;
    }

private:
    bool initialised_ = false;
    bool started_ = false;
    std::string initMessage_;
};

// After a failed Corvane_Init that found no device: what the producer lists,
// and how a camera known by its address is named.
void printNoDeviceHint(const std::string& producerPath, const std::string& message) {
    if (message.find("device index") == std::string::npos && message.find("no device") == std::string::npos &&
        message.find("no interface") == std::string::npos && message.find("interface index") == std::string::npos) {
        return;
    }
    std::string listed;
    try {
        const InfoTool::Inventory inventory = InfoTool::takeInventory(producerPath);
        for (const auto& iface : inventory.interfaces) {
            if (!listed.empty()) listed += ", ";
            listed += iface.id + " (" + std::to_string(iface.devices.size()) + " devices)";
        }
    } catch (const std::exception& error) {
        listed = std::string("cannot be listed: ") + error.what();
    }
    std::printf("hint: the library opens the first device of the first interface; the producer lists %s. "
                "A GigE Vision camera known by its address is named with ARVCTI_DEVICE=ADDRESS (arvcti.cti).\n",
                listed.empty() ? "no interface" : listed.c_str());
}

// The producer's counts of the library's data stream, read beside the
// library's session, for the summary; a producer without them is named so.
std::string streamCountsText(const std::string& producerPath, int64_t grabbed) {
    try {
        const InfoTool::StreamCounts counts = InfoTool::readStreamCounts(producerPath);
        const int64_t delivered = static_cast<int64_t>(counts.delivered);
        return "producer counts: " + std::to_string(counts.started) + " started, " + std::to_string(delivered) +
               " delivered, " + std::to_string(counts.incomplete) + " incomplete, " +
               std::to_string(counts.underrun) + " lost (no buffer); not taken by the host: " +
               std::to_string(std::max<int64_t>(delivered - grabbed, 0)) + "\n" +
               (counts.incomplete > 0 ? "hint: " + incompleteFramesHint(counts.incomplete) + "\n" : "");
    } catch (const std::exception& error) {
        return std::string("producer counts: not available (") + error.what() + ")\n";
    }
}

// The library has no function that reads a card feature: these are read
// through the producer itself, before the library loads it.
bool readCardFeatures(const Options& options, const std::string& producerPath) {
    if (options.cardReads.empty()) return true;
    std::vector<InfoTool::Entry> values;
    try {
        values = InfoTool::readCardFeatures(producerPath, options.cardReads);
    } catch (const std::exception& error) {
        printError("cannot read the card's features: " + explainGenapiCode(error.what()));
        return false;
    }
    for (const auto& entry : values) {
        if (!entry.error.empty()) {
            printError("card feature " + entry.name + ": " + explainGenapiCode(entry.error));
            return false;
        }
        std::printf("card %s = %s\n", entry.name.c_str(), entry.value.c_str());
    }
    return true;
}

// Room for any feature value the tool reads; the export has no size argument.
constexpr size_t featureBufferBytes = 64 * 1024;

bool readFeature(const std::string& name, std::string& value) {
    std::vector<char> buffer(featureBufferBytes + 1, '\0');
    if (!succeeded("Corvane_GetConfigration(\"" + name + "\")",
                   [&] { return Corvane_GetConfigration(name.c_str(), buffer.data()); })) {
        return false;
    }
    buffer.back() = '\0';
    value = buffer.data();
    return true;
}

bool writeCameraFeature(const char* name, const char* value) {
    return succeeded(std::string("Corvane_SetConfigration(\"") + name + "\", \"" + value + "\")",
                     [&] { return Corvane_SetConfigration(name, value); });
}

// The camera's trigger as the mode needs it: triggered by the frame commands,
// or running free in passive mode (a TriggerMode left On by a commanding run
// would leave a passive one without frames). Says what it set.
bool setUpTrigger(Mode mode) {
    if (mode == Mode::Passive) {
        if (!writeCameraFeature("TriggerMode", "Off")) return false;
        std::puts("trigger: TriggerMode Off (passive mode: the camera runs free)");
        return true;
    }
    const char* source = mode == Mode::CycleStart ? "CycleControl" : "Software";
    if (!writeCameraFeature("TriggerSource", source) || !writeCameraFeature("TriggerMode", "On")) return false;
    std::printf("trigger: TriggerSource %s, TriggerMode On (%s mode)\n", source, modeName(mode));
    return true;
}

bool applyFeatures(const Options& options) {
    if (options.triggerSetup && !setUpTrigger(options.mode)) return false;
    for (const auto& write : options.writes) {
        const char* name = write.name.c_str();
        const char* value = write.value.c_str();
        const std::string call = std::string(write.card ? "Corvane_SetCardConfigration" : "Corvane_SetConfigration") +
                                 "(\"" + write.name + "\", \"" + write.value + "\")";
        if (!succeeded(call, [&] {
                return write.card ? Corvane_SetCardConfigration(name, value) : Corvane_SetConfigration(name, value);
            })) {
            return false;
        }
    }
    if (options.exposure) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", *options.exposure);
        if (!succeeded(std::string("Corvane_SetExposureTime(") + text + ")",
                       [&] { return Corvane_SetExposureTime(*options.exposure); })) {
            return false;
        }
    }
    for (const auto& name : options.reads) {
        std::string value;
        if (!readFeature(name, value)) return false;
        std::printf("%s = %s\n", name.c_str(), value.c_str());
    }
    return true;
}

bool readImageFormat(ImageFormat& format) {
    std::string width, height, pixelFormat;
    if (!readFeature("Width", width) || !readFeature("Height", height) || !readFeature("PixelFormat", pixelFormat)) {
        return false;
    }
    std::string error;
    auto found = imageFormat(width, height, pixelFormat, &error);
    if (!found) {
        printError(error);
        return false;
    }
    format = *found;
    return true;
}

int grab(const Options& options) {
    StopOnSignal::install();
    // A file that cannot be saved must not cost a camera run.
    const std::optional<ImageFileType> saveType = saveFileType(options);
    if (saveType) {
        const std::string error = checkWritable(savedFramePath(options.savePath, 0, options.saveFrames));
        if (!error.empty()) {
            printError(error);
            return 1;
        }
    }
    ProducerChoice producer;
    try {
        producer = chooseProducer(options.producer, options.producerFromEnvironment);
        std::printf("producer: %s (%s)\n", producer.path.c_str(), producer.reason.c_str());
    } catch (const std::exception&) {
        // The variables name no usable producer: the library says why.
        producer.fromEnvironment = true;
    }
    std::fflush(stdout);
    if (!readCardFeatures(options, producer.path)) return 1;
    configureLibrary(producer, options.frameTimeoutMs);
    LiveStateGuard liveState;
    if (!liveState.init(options.mode)) {
        printNoDeviceHint(producer.path, liveState.initMessage());
        return 1;
    }
    if (!applyFeatures(options)) return 1;
    if (options.setupOnly) {
        if (!liveState.release()) return 1;
        std::fputs(summaryText(0, 0, {}).c_str(), stdout);
        return 0;
    }

    ImageFormat format;
    if (!readImageFormat(format)) return 1;
    if (saveType) {
        const std::string error = checkSavable(*saveType, format);
        if (!error.empty()) {
            printError("cannot save " + options.savePath + ": " + error);
            return 1;
        }
    }
    const int64_t frameBytes = format.frameBytes();
    std::printf("camera: %lld x %lld %s, %lld bytes per frame; mode: %s\n", static_cast<long long>(format.width),
                static_cast<long long>(format.height), format.pixelFormat.c_str(),
                static_cast<long long>(frameBytes), modeName(options.mode));
    std::fflush(stdout);
    std::vector<unsigned char> frame;
    try {
        frame.resize(static_cast<size_t>(frameBytes));
    } catch (const std::bad_alloc&) {
        printError("not enough memory for a frame of " + std::to_string(frameBytes) + " bytes");
        return 1;
    }
    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(options.frames));
    const bool untilStopped = options.frames == 0;
    std::vector<std::string> saved;

    if (!liveState.start()) return 1;
    // A stop request stops the camera from another thread, which ends a
    // waiting frame call at once; the grab then ends as any other. Ended
    // before the live state is released (also on an early return).
    std::optional<StopOnSignal> stopOnSignal;
    stopOnSignal.emplace([] { Corvane_CameraStop(); });
    const bool onTerminal = Platform::standardOutputIsTerminal();
    ProgressBar progress(onTerminal, options.frames);
    // Neither saving nor catching the library's output counts as grabbing.
    int64_t asideNanoseconds = 0;
    const auto begin = Clock::now();
    SecondReport everySecond(begin, frameBytes);
    int64_t grabbed = 0;
    for (int64_t i = 0; (untilStopped || i < options.frames) && StopOnSignal::signalNumber() == 0; ++i) {
        const auto catching = Clock::now();
        libraryOutput().begin();
        const auto requested = Clock::now();
        const int result = Corvane_SetTriggerSoftware(frame.data(), frameBytes);
        const auto received = Clock::now();
        const std::string message = libraryOutput().end();
        asideNanoseconds += nanosecondsBetween(catching, Clock::now()) - nanosecondsBetween(requested, received);
        if (result != 0) {
            // The stop request ended the wait: the library's "stopped"
            // message is no failure.
            if (StopOnSignal::signalNumber() != 0) break;
            progress.interrupt();
            reported(result, message, "Corvane_SetTriggerSoftware (frame " + std::to_string(i + 1) +
                                          (untilStopped ? "" : " of " + std::to_string(options.frames)) + ")");
            const std::string hint = failureHint(message, grabbed, options.mode == Mode::Passive);
            if (!hint.empty()) printError(hint);
            // The producer's side of the failure, read while its stream is open.
            std::fputs(streamCountsText(producer.path, grabbed).c_str(), stdout);
            return 1;
        }
        grabbed = i + 1;
        if (latencies.size() < static_cast<size_t>(maximumFrames)) {
            latencies.push_back(nanosecondsBetween(requested, received));
        }
        if (saveType && i < options.saveFrames) {
            const auto saving = Clock::now();
            const std::string path = savedFramePath(options.savePath, i, options.saveFrames);
            const std::string error = writeImage(path, *saveType, format, frame.data());
            if (!error.empty()) {
                progress.interrupt();
                printError(error);
                return 1;
            }
            saved.push_back(path);
            asideNanoseconds += nanosecondsBetween(saving, Clock::now());
        }
        if (onTerminal) {
            const std::string line = everySecond.update(Clock::now(), grabbed, std::nullopt);
            if (!line.empty()) {
                progress.clear();
                std::printf("%s\n", line.c_str());
            }
        }
        progress.update(i + 1);
    }
    const int64_t elapsed = nanosecondsBetween(begin, Clock::now()) - asideNanoseconds;
    progress.clear();
    stopOnSignal.reset();
    // Read while the library's data stream is still open.
    const std::string counts = streamCountsText(producer.path, static_cast<int64_t>(latencies.size()));
    if (!liveState.release()) return 1;

    for (size_t i = 0; i < saved.size(); ++i) std::printf("saved: %s (frame %zu)\n", saved[i].c_str(), i + 1);
    if (untilStopped) {
        std::printf("stopped after %lld frames\n", static_cast<long long>(grabbed));
    } else if (grabbed < options.frames) {
        std::printf("stopped after %lld of %lld frames\n", static_cast<long long>(grabbed),
                    static_cast<long long>(options.frames));
    }
    if (grabbed > static_cast<int64_t>(latencies.size())) {
        std::printf("latency of the first %zu frames\n", latencies.size());
    }
    const LatencySummary latency = summarizeLatencies(latencies);
    std::fputs(summaryText(grabbed, elapsed, latency).c_str(), stdout);
    std::fputs(counts.c_str(), stdout);
    std::fflush(stdout);
    // Ctrl-C is how a person ends a grab; another program's termination
    // request gets the shell's convention for a program ended by a signal.
    const int stoppedBy = StopOnSignal::signalNumber();
    return stoppedBy != 0 && stoppedBy != SIGINT ? 128 + stoppedBy : 0;
}

}  // namespace
}  // namespace GrabTool

int main(int argc, char** argv) {
    using namespace GrabTool;
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "vantixcam-grab: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("vantixcam-grab " VANTIX_VERSION);
        return 0;
    }
    try {
        return grab(parsed.options);
    } catch (const std::exception& error) {
        // A path the file system refuses, or memory running out.
        printError(error.what());
        return 1;
    }
}
