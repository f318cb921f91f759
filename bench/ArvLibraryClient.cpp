// The library as a host uses it, passive mode, with arvcti.cti on the fake
// camera at 127.0.0.1: each Corvane_SetTriggerSoftware returns the next frame.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "api/vantixcam.h"
#include "bench/ArvMeasurement.h"
#include "bench/Clock.h"
#include "bench/PageBuffer.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tools/StreamCounts.h"

namespace Bench {
namespace {

// The producer's counts of the library's stream, read beside it; empty
// counts when the producer cannot answer.
InfoTool::StreamCounts producerCounts(const std::string& path, std::string& error) {
    try {
        // An exception ends here as error text, so failing to read the counts does not cost the
        // frames already measured.
        return InfoTool::readStreamCounts(path);
    } catch (const std::exception& failure) {
        error = std::string("stream counts: ") + failure.what();
        return {};
    }
}

}  // namespace

ArvMeasurement measureThroughLibrary(const ArvRun& run) {
    ArvMeasurement result;
    Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
    Platform::setEnvironmentVariable("CORVANE_GIGE_GENTL64_CTI", nullptr);
    const std::string cti = Platform::executableDirectory() + "/arvcti.cti";
    Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI", cti.c_str());
    Platform::setEnvironmentVariable("ARVCTI_DEVICE", "127.0.0.1");
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "2000");
    if (Corvane_Init(1) != 0) {
        result.error = "Corvane_Init failed";
        return result;
    }
    const std::string rate = std::to_string(run.frameRate);
    const size_t frameBytes = run.frameBytes();
    PageBuffer frame(frameBytes);
    const long long bytes = static_cast<long long>(frameBytes);
    if (Corvane_SetConfigration("Width", std::to_string(run.width).c_str()) != 0 ||
        Corvane_SetConfigration("Height", std::to_string(run.height).c_str()) != 0 ||
        Corvane_SetConfigration("AcquisitionFrameRate", rate.c_str()) != 0 || Corvane_CameraStart() != 0) {
        result.error = "the camera did not start";
        Corvane_Dispose();
        return result;
    }
    char packetSize[256] = {};
    if (Corvane_GetConfigration("GevSCPSPacketSize", packetSize) == 0) result.packetSize = std::atoll(packetSize);
    const int64_t warmUp = nowNanoseconds();
    while (secondsSince(warmUp) < run.warmUpSeconds) Corvane_SetTriggerSoftware(frame.data(), bytes);
    ArvTally tally(result);
    const InfoTool::StreamCounts before = producerCounts(cti, result.error);
    const int64_t start = nowNanoseconds();
    const double cpuStart = clientCpuSeconds();
    while (secondsSince(start) < run.measureSeconds) {
        // A frame the producer marked incomplete is no frame for the host,
        // as the direct client skips Aravis's incomplete ones.
        if (Corvane_SetTriggerSoftware(frame.data(), bytes) != 0) continue;
        tally.add(frame.data(), nowNanoseconds());
    }
    result.seconds = secondsSince(start);
    result.cpuSeconds = clientCpuSeconds() - cpuStart;
    const InfoTool::StreamCounts after = producerCounts(cti, result.error);
    result.producerReceived = static_cast<int64_t>(after.started - before.started);
    result.producerLost = static_cast<int64_t>(after.underrun - before.underrun);
    Corvane_CameraStop();
    Corvane_Dispose();
    std::fflush(stdout);
    return result;
}

}  // namespace Bench
