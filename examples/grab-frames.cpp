// A small host of the vantixcam library: opens the camera, sizes its frame
// buffer from the camera's PayloadSize, grabs frames one software trigger at
// a time, checks them and stops.
//
// Usage: grab-frames [FRAMES]   (default 10)
// The producer comes from the environment, e.g. the simulated one:
//   CORVANE_COAXPRESS_GENTL64_CTI=/usr/lib/vantixcam/simcti.cti grab-frames
// Built with CMake, the program names the installation's simulated producer
// when Corvane_Init fails (VANTIXCAM_SIMULATED_PRODUCER, from the CMake package).
#include <vantixcam.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every function returns 0 or -1; on -1 the library has printed the reason
// on the standard output, without a line end.
bool succeeded(int result, const char* call) {
    if (result == 0) return true;
    // The message's line ends before the standard error's line begins.
    std::printf("\n");
    std::fflush(stdout);
    std::fprintf(stderr, "grab-frames: %s failed\n", call);
    return false;
}

// Where to look when the producer does not load or finds no camera.
void printProducerHint() {
#ifdef VANTIXCAM_SIMULATED_PRODUCER
    const char* simulated = VANTIXCAM_SIMULATED_PRODUCER;
#else
    const char* simulated = "PREFIX/lib/vantixcam/simcti.cti (pkg-config --variable=simulated_producer vantixcam)";
#endif
    std::fprintf(stderr,
                 "grab-frames: CORVANE_COAXPRESS_GENTL64_CTI names the producer: your card's .cti, or to try "
                 "without a card the simulated one, %s\n",
                 simulated);
}

// Reads a camera feature. The function has no size argument, so the buffer
// must hold any value the feature can have.
bool readFeature(const char* name, std::string& value) {
    std::vector<char> text(4096, '\0');
    if (!succeeded(Corvane_GetConfigration(name, text.data()), name)) return false;
    value = text.data();
    return true;
}

bool grab(long frames) {
    // Each frame is commanded by Corvane_SetTriggerSoftware itself.
    if (!succeeded(Corvane_SetConfigration("TriggerSource", "Software"), "TriggerSource") ||
        !succeeded(Corvane_SetConfigration("TriggerMode", "On"), "TriggerMode")) {
        return false;
    }
    std::string payload;
    if (!readFeature("PayloadSize", payload)) return false;
    const long long frameBytes = std::atoll(payload.c_str());
    if (frameBytes <= 0) {
        std::fprintf(stderr, "grab-frames: the camera's PayloadSize is \"%s\"\n", payload.c_str());
        return false;
    }
    std::vector<unsigned char> frame(static_cast<size_t>(frameBytes));
    std::vector<unsigned char> previous;

    if (!succeeded(Corvane_CameraStart(), "Corvane_CameraStart")) return false;
    bool ok = true;
    for (long i = 1; i <= frames && ok; ++i) {
        ok = succeeded(Corvane_SetTriggerSoftware(frame.data(), frameBytes), "Corvane_SetTriggerSoftware");
        // A camera's noise (or the simulated camera's frame number) makes
        // every frame differ: the same bytes twice would be a stale copy.
        if (ok && frame == previous) {
            std::fprintf(stderr, "grab-frames: frame %ld repeats the one before\n", i);
            ok = false;
        }
        previous = frame;
    }
    // Stop in any case; the first failure is the one reported.
    const bool stopped = succeeded(Corvane_CameraStop(), "Corvane_CameraStop");
    if (ok) std::printf("grabbed %ld frames of %lld bytes, each one new\n", frames, frameBytes);
    return ok && stopped;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    if (frames < 1) {
        std::fprintf(stderr, "usage: grab-frames [FRAMES]   (FRAMES at least 1)\n");
        return 2;
    }
    // Commanding mode (0): the library sends a trigger for every frame.
    if (!succeeded(Corvane_Init(0), "Corvane_Init")) {
        printProducerHint();
        return 1;
    }
    const bool ok = grab(frames);
    const bool disposed = succeeded(Corvane_Dispose(), "Corvane_Dispose");
    return ok && disposed ? 0 : 1;
}
