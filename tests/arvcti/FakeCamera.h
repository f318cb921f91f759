// Aravis's fake GigE Vision camera on 127.0.0.1:3956: the stand-alone program
// (arv-fake-gv-camera-0.8) as a child process, so that a test program need
// not link Aravis (a host that does not keep Aravis loaded itself).
#pragma once

#include <sys/types.h>

#include <string>

namespace ArvCtiTest {

inline constexpr const char* cameraAddress = "127.0.0.1";

class FakeCameraProcess {
public:
    FakeCameraProcess();  // started and listening, or a failed test
    ~FakeCameraProcess();
    FakeCameraProcess(const FakeCameraProcess&) = delete;
    FakeCameraProcess& operator=(const FakeCameraProcess&) = delete;

    // Ends it at once, as a camera that loses power.
    void kill();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// True once something listens on UDP 127.0.0.1:3956 (the camera's control port).
bool cameraListening();

}  // namespace ArvCtiTest
