// A host built the way a Microsoft-toolchain host is: compiled for the MSVC
// ABI, linked with lld-link against vantixcam.lib and the system's
// kernel32, with no C or C++ run-time at all. It calls each of the twelve
// functions through the import library and takes verified frames from the
// simulated camera. Prints "msvc host: N frames" and exits 0 on success.
#include "vantixcam.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
// The compiler's mark of a program that uses floating point (the exposure).
int _fltused = 0;
}

namespace {

// The standard output, where the library prints its messages too.
constexpr unsigned long standardOutput = static_cast<unsigned long>(-11);
constexpr unsigned long long frameCapacity = 1 << 20;
constexpr int frames = 20;
// Large buffers live outside the stack: a big frame would need the stack
// probe of the run-time that this host does without.
unsigned char frame[frameCapacity];
char text[4096];

unsigned long length(const char* value) {
    unsigned long n = 0;
    while (value[n] != '\0') ++n;
    return n;
}

void write(const char* message) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(standardOutput), message, length(message), &written, nullptr);
}

void check(int result, const char* call) {
    if (result == 0) return;
    write("\nmsvc host: ");
    write(call);
    write(" failed\n");
    ExitProcess(1);
}

unsigned long long readNumber(const unsigned char* bytes) {
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

unsigned long long parse(const char* digits) {
    unsigned long long value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) value = value * 10 + static_cast<unsigned>(*digits - '0');
    return value;
}

}  // namespace

extern "C" void mainCRTStartup() {
    // The simulated producer beside the program, found by the DLL search.
    SetEnvironmentVariableA("CORVANE_DEFAULT_GENTL_PRODUCER", "coaxpress");
    SetEnvironmentVariableA("CORVANE_COAXPRESS_GENTL64_CTI", "simcti.cti");
    check(Corvane_Init(0, 0), "Corvane_Init(0, 0)");
    check(Corvane_Dispose(), "Corvane_Dispose");
    check(Corvane_Init(0), "Corvane_Init(0)");
    check(Corvane_SetExposureTime(200.0), "Corvane_SetExposureTime");
    check(Corvane_SetConfigration("TriggerSource", "Software"), "Corvane_SetConfigration (text)");
    check(Corvane_SetConfigration("AcquisitionFrameRate", 100), "Corvane_SetConfigration (integer)");
    check(Corvane_SetCardConfigration("LineTermination", "On"), "Corvane_SetCardConfigration (text)");
    check(Corvane_SetCardConfigration("CycleMinimumPeriod", 100), "Corvane_SetCardConfigration (integer)");
    check(Corvane_SetConfigration("TriggerMode", "On"), "Corvane_SetConfigration (TriggerMode)");
    check(Corvane_GetConfigration("PayloadSize", text), "Corvane_GetConfigration");
    const unsigned long long frameBytes = parse(text);
    if (frameBytes < 24 || frameBytes > frameCapacity) {
        write("msvc host: unexpected PayloadSize\n");
        ExitProcess(1);
    }
    check(Corvane_CameraStart(), "Corvane_CameraStart");
    unsigned long long previous = 0;
    for (int i = 0; i < frames; ++i) {
        check(Corvane_SetTriggerSoftware(frame, static_cast<long long>(frameBytes)), "Corvane_SetTriggerSoftware");
        // A simulated frame begins and ends with its number, which grows.
        const unsigned long long number = readNumber(frame);
        if (number <= previous || readNumber(frame + frameBytes - 8) != number) {
            write("msvc host: a torn or stale frame\n");
            ExitProcess(1);
        }
        previous = number;
    }
    check(Corvane_CameraStop(), "Corvane_CameraStop");
    check(Corvane_Dispose(), "Corvane_Dispose");
    write("msvc host: 20 frames\n");
    ExitProcess(0);
}
