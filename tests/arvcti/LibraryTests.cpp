// The library end to end through its exports, as a host uses it, with
// arvcti.cti on Aravis's fake GigE Vision camera at 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/vantixcam.h"
#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "tests/api/ApiFixture.h"
#include "tests/arvcti/FakeCamera.h"
#include "tests/arvcti/PacketLoss.h"
#include "tests/arvcti/PrivateNetwork.h"
#include "tools/StreamCounts.h"

namespace ArvCtiTest {
namespace {

using ApiTest::capture;
using ApiTest::Printed;

constexpr int width = 512;
constexpr int height = 512;
constexpr long long frameBytes = width * height;

// A Mono8 frame of the fake camera: each pixel is (x + y + c) modulo 255 for
// the frame's own c, the top-left one.
bool isFakeCameraFrame(const std::vector<unsigned char>& frame) {
    const unsigned first = frame[0];
    for (int y = 0; y < height; y += 11) {
        for (int x = 0; x < width; x += 3) {
            if (frame[static_cast<size_t>(y * width + x)] != (first + x + y) % 255) return false;
        }
    }
    return true;
}

class LibraryOnFakeCamera : public testing::Test {
protected:
    void SetUp() override {
        ARVCTI_REQUIRE_PRIVATE_NETWORK();
        Platform::setEnvironmentVariable("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
        Platform::setEnvironmentVariable("CORVANE_GIGE_GENTL64_CTI", nullptr);
        Platform::setEnvironmentVariable("CORVANE_COAXPRESS_GENTL64_CTI",
                                         (Platform::executableDirectory() + "/arvcti.cti").c_str());
        Platform::setEnvironmentVariable("ARVCTI_DEVICE", cameraAddress);
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "5000");
    }
    // The live state goes before the camera: a device closed after its
    // camera is gone waits seconds for answers that never come.
    void TearDown() override {
        capture([] { return Corvane_Dispose(); });
        camera.reset();
        Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", nullptr);
        Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", nullptr);
    }

    void init(int passiveMode) {
        const Printed printed = capture([&] { return Corvane_Init(passiveMode); });
        ASSERT_EQ(printed.result, 0) << printed.output;
    }
    void configure(const char* name, const char* value) {
        const Printed printed = capture([&] { return Corvane_SetConfigration(name, value); });
        ASSERT_EQ(printed.result, 0) << name << " = " << value << ": " << printed.output;
    }
    std::string read(const char* name) {
        char value[256] = {};
        const Printed printed = capture([&] { return Corvane_GetConfigration(name, value); });
        EXPECT_EQ(printed.result, 0) << name << ": " << printed.output;
        return value;
    }
    std::unique_ptr<FakeCameraProcess> camera;

    // One frame into `frame`; the library's result and message.
    Printed grab(std::vector<unsigned char>& frame) {
        frame.assign(static_cast<size_t>(frameBytes), 0);
        return capture([&] { return Corvane_SetTriggerSoftware(frame.data(), frameBytes); });
    }
};

TEST_F(LibraryOnFakeCamera, PassiveModeTakes200FreeRunningFrames) {
    camera = std::make_unique<FakeCameraProcess>();
    init(1);
    configure("AcquisitionFrameRate", "1000");
    EXPECT_EQ(read("Width"), "512");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame;
    unsigned previous = 256;
    int changes = 0;
    int good = 0;
    // At 1000 fps a slow receiver (a sanitizer build) overruns its socket
    // buffer now and then: those frames come marked incomplete, and say so.
    for (int i = 0; i < 400 && good < 200; ++i) {
        const Printed printed = grab(frame);
        if (printed.output.find("the producer marked the frame incomplete") != std::string::npos) continue;
        ASSERT_EQ(printed.result, 0) << "frame " << i << ": " << printed.output;
        ASSERT_TRUE(isFakeCameraFrame(frame)) << "frame " << i;
        ++good;
        changes += frame[0] != previous;
        previous = frame[0];
    }
    EXPECT_EQ(good, 200);
    EXPECT_GT(changes, 100);  // new frames, not one frame again and again
    EXPECT_EQ(Corvane_CameraStop(), 0);
    EXPECT_EQ(Corvane_Dispose(), 0);
}

TEST_F(LibraryOnFakeCamera, CommandingModeTriggersEachFrame) {
    camera = std::make_unique<FakeCameraProcess>();  // samples the software trigger at 25 Hz
    init(0);
    // The camera's ExposureTimeAbs serves ExposureTime. (Its images keep the
    // plain pattern only at 10 ms: it scales them by the exposure.)
    EXPECT_EQ(Corvane_SetExposureTime(20000), 0);
    EXPECT_EQ(read("ExposureTimeAbs"), "20000");
    EXPECT_EQ(Corvane_SetExposureTime(10000), 0);
    configure("TriggerMode", "On");
    configure("TriggerSource", "Software");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame;
    std::vector<unsigned> firstPixels;
    for (int i = 0; i < 30; ++i) {
        const Printed printed = grab(frame);
        ASSERT_EQ(printed.result, 0) << "frame " << i << ": " << printed.output;
        ASSERT_TRUE(isFakeCameraFrame(frame)) << "frame " << i;
        firstPixels.push_back(frame[0]);
    }
    // Each request got a frame of its own: the camera's counter moved on.
    int repeats = 0;
    for (size_t i = 1; i < firstPixels.size(); ++i) repeats += firstPixels[i] == firstPixels[i - 1];
    EXPECT_LT(repeats, 3);
    EXPECT_EQ(Corvane_CameraStop(), 0);
}

TEST_F(LibraryOnFakeCamera, StopsWhileTheWorkerWaitsForAFrame) {
    camera = std::make_unique<FakeCameraProcess>();
    init(1);
    configure("TriggerMode", "On");  // nothing triggers: no frame comes
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ApiTest::returnsWithin(std::chrono::seconds(30), [] { return Corvane_CameraStop(); }, "Corvane_CameraStop"),
              0);
    EXPECT_EQ(Corvane_Dispose(), 0);
}

// How long a library call takes, with its result and message.
struct Timed {
    Printed printed;
    std::chrono::milliseconds took;
};
template <typename Call>
Timed timed(Call&& call) {
    const auto begin = std::chrono::steady_clock::now();
    Printed printed = call();
    return {printed, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)};
}

// ARVCTI_TRACE_FILE for one test: a file of its own, read back at the end.
class TraceFile {
public:
    // A name of its own each time, made by the system: the producer keeps the
    // file it was last given open across Init and Dispose, and a process id
    // is no name of its own in a PID namespace (every test program there has
    // the same one, and runs of other checkouts share the folder).
    TraceFile() : path_(uniqueFile()) { Platform::setEnvironmentVariable("ARVCTI_TRACE_FILE", path_.c_str()); }
    ~TraceFile() {
        Platform::setEnvironmentVariable("ARVCTI_TRACE_FILE", nullptr);
        std::remove(path_.c_str());
    }
    std::string text() const {
        std::ifstream file(path_);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    static std::string uniqueFile() {
        std::string path = testing::TempDir() + "arvcti-trace-XXXXXX";
        const int descriptor = mkstemp(path.data());
        EXPECT_GE(descriptor, 0) << "cannot make a trace file in " << testing::TempDir();
        if (descriptor >= 0) close(descriptor);
        return path;
    }

    std::string path_;
};

bool saysUnreachable(const Printed& printed) {
    return printed.result == -1 && printed.output.find("the camera 127.0.0.1 is no longer reachable") != std::string::npos;
}

// A camera that dies is told: once the producer's heartbeat misses it, the
// waiting frame call fails with the reason, and so does every call after it
// without waiting for its bound; stop and dispose do not wait on the camera;
// once it answers again, a stop and a start resume acquisition with no new
// Init.
TEST_F(LibraryOnFakeCamera, ALostCameraIsToldAndTakenBackByStopAndStart) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "3000");
    // A feature call's reason comes with the GenApi arguments, which the
    // library prints only when asked to.
    Platform::setEnvironmentVariable("CORVANE_GENAPI_DETAILS", "1");
    const TraceFile trace;
    camera = std::make_unique<FakeCameraProcess>();
    init(1);
    configure("AcquisitionFrameRate", "100");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame;
    ASSERT_EQ(grab(frame).result, 0);
    camera->kill();
    // Frames may still be on their way; the call that waits when the
    // heartbeat misses the camera ends then, well before its bound.
    Timed waited{{0, ""}, {}};
    for (int i = 0; i < 20 && waited.printed.result == 0; ++i) waited = timed([&] { return grab(frame); });
    ASSERT_TRUE(saysUnreachable(waited.printed)) << waited.printed.output;
    EXPECT_LT(waited.took, std::chrono::milliseconds(3000)) << "the wait ran into its bound";
    const Timed next = timed([&] { return grab(frame); });
    EXPECT_TRUE(saysUnreachable(next.printed)) << next.printed.output;
    EXPECT_LT(next.took, std::chrono::milliseconds(1000));
    const Printed read = capture([] {
        char value[64] = {};
        return Corvane_GetConfigration("Width", value);
    });
    EXPECT_TRUE(saysUnreachable(read)) << read.output;
    const Timed stopped = timed([] { return capture([] { return Corvane_CameraStop(); }); });
    EXPECT_EQ(stopped.printed.result, 0) << stopped.printed.output;
    EXPECT_LT(stopped.took, std::chrono::milliseconds(1000));

    camera = std::make_unique<FakeCameraProcess>();  // at the same address
    const Printed started = capture([] { return Corvane_CameraStart(); });
    ASSERT_EQ(started.result, 0) << started.output;
    const Printed resumed = grab(frame);
    EXPECT_EQ(resumed.result, 0) << resumed.output;
    EXPECT_TRUE(isFakeCameraFrame(frame));

    // Stopped and disposed at once, before the heartbeat could miss it: the
    // stop asks the camera itself, once.
    camera->kill();
    const Timed stoppedAgain = timed([] { return capture([] { return Corvane_CameraStop(); }); });
    EXPECT_EQ(stoppedAgain.printed.result, 0) << stoppedAgain.printed.output;
    EXPECT_LT(stoppedAgain.took, std::chrono::milliseconds(1000));
    const Timed disposed = timed([] { return capture([] { return Corvane_Dispose(); }); });
    EXPECT_EQ(disposed.printed.result, 0) << disposed.printed.output;
    EXPECT_LT(disposed.took, std::chrono::milliseconds(1000));
    const std::string traced = trace.text();
    EXPECT_NE(traced.find("is no longer reachable"), std::string::npos) << traced;
    EXPECT_NE(traced.find("is reopened"), std::string::npos) << traced;
}

// Stream packets lost on the way (a fifth of them: no 512 x 512 frame comes
// whole) reach the host as frames the producer marked incomplete: each frame
// call fails at once with that reason, not at its bound, and the producer's
// counts say so.
TEST_F(LibraryOnFakeCamera, LostPacketsReachTheHostAsIncompleteFrames) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "1000");
    const TraceFile trace;
    camera = std::make_unique<FakeCameraProcess>();
    init(1);
    configure("AcquisitionFrameRate", "100");
    // The loss begins once the stream runs: Aravis's packet-size test at the
    // start would lose its test packets too, and the start could fail.
    ASSERT_EQ(Corvane_CameraStart(), 0);
    PacketLoss loss(200);
    ASSERT_TRUE(loss.active());
    std::vector<unsigned char> frame;
    grab(frame);  // a frame on its way before the loss began
    int incomplete = 0;
    for (int i = 0; i < 10; ++i) {
        const Printed printed = grab(frame);
        EXPECT_EQ(printed.output.find("no frame arrived within"), std::string::npos) << printed.output;
        if (printed.output.find("the producer marked the frame incomplete") != std::string::npos) ++incomplete;
    }
    EXPECT_GE(incomplete, 9);
    const InfoTool::StreamCounts counts =
        InfoTool::readStreamCounts(Platform::executableDirectory() + "/arvcti.cti");
    EXPECT_GE(counts.incomplete, static_cast<uint64_t>(incomplete));
    // Every frame that arrived went on to the library, whole or not.
    EXPECT_EQ(counts.delivered, counts.started);
    EXPECT_LE(counts.incomplete, counts.delivered);
    EXPECT_NE(trace.text().find(" incomplete: "), std::string::npos);
}

// This program does not link Aravis: only arvcti.cti, which stays loaded
// after the first Dispose unloads it, keeps Aravis in the process.
TEST_F(LibraryOnFakeCamera, ThreeInitDisposeRoundsEachGrabFrames) {
    camera = std::make_unique<FakeCameraProcess>();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        init(1);
        if (round == 0) configure("AcquisitionFrameRate", "200");
        EXPECT_EQ(read("AcquisitionFrameRate"), "200");  // the camera kept its setting
        ASSERT_EQ(Corvane_CameraStart(), 0);
        std::vector<unsigned char> frame;
        for (int i = 0; i < 3; ++i) {
            const Printed printed = grab(frame);
            ASSERT_EQ(printed.result, 0) << printed.output;
            EXPECT_TRUE(isFakeCameraFrame(frame));
        }
        EXPECT_EQ(Corvane_CameraStop(), 0);
        EXPECT_EQ(Corvane_Dispose(), 0);
    }
}

// The camera's stream destination exists before its AcquisitionStart, so a
// start right after a stop delivers too.
TEST_F(LibraryOnFakeCamera, EveryOneOf200QuickRestartsGetsAFrame) {
    Platform::setEnvironmentVariable("CORVANE_FRAME_TIMEOUT_MS", "1000");
    camera = std::make_unique<FakeCameraProcess>();
    init(1);
    configure("AcquisitionFrameRate", "1000");
    std::vector<unsigned char> frame;
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(Corvane_CameraStart(), 0) << "cycle " << cycle;
        // A receiver held up (a loaded machine) overruns its socket buffer
        // now and then: that frame comes marked incomplete and says so.
        Printed printed = grab(frame);
        for (int retry = 0; retry < 5 && printed.output.find("marked the frame incomplete") != std::string::npos; ++retry) {
            printed = grab(frame);
        }
        ASSERT_EQ(printed.result, 0) << "cycle " << cycle << ": " << printed.output;
        ASSERT_TRUE(isFakeCameraFrame(frame)) << "cycle " << cycle;
        ASSERT_EQ(Corvane_CameraStop(), 0) << "cycle " << cycle;
    }
}

TEST_F(LibraryOnFakeCamera, CycleModeFailsWithTheProducersMessage) {
    camera = std::make_unique<FakeCameraProcess>();
    const Printed printed = capture([] { return Corvane_Init(0, 1); });
    ASSERT_EQ(printed.result, 0) << printed.output;
    configure("TriggerMode", "On");
    ASSERT_EQ(Corvane_CameraStart(), 0);
    std::vector<unsigned char> frame;
    const Printed cycle = grab(frame);
    EXPECT_EQ(cycle.result, -1);
    EXPECT_NE(cycle.output, "");
    EXPECT_EQ(Corvane_CameraStop(), 0);
}

}  // namespace
}  // namespace ArvCtiTest
