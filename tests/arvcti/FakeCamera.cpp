/*
 * Runs the stand-alone fake camera as a child process whose lifetime follows the object. The
 * constructor spawns it and polls the kernel's UDP table until the control port is bound; the
 * destructor and kill() both signal the child and then reap it. A positive pid_ marks a child that
 * is still owned.
 */
#include "tests/arvcti/FakeCamera.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace ArvCtiTest {
namespace {

void waitUntilListening() {
    // Opening before the camera listens costs Aravis a 500 ms retry.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cameraListening() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // ASSERT_TRUE returns only from this void helper, and a constructor could not contain it.
    ASSERT_TRUE(cameraListening()) << "the fake camera does not listen on 127.0.0.1:3956";
}

}  // namespace

bool cameraListening() {
    // /proc/net/udp lists "local_address" as hexadecimal IP:port, 127.0.0.1:3956 here.
    std::ifstream table("/proc/net/udp");
    std::string line;
    while (std::getline(table, line)) {
        // 0x0F74 is 3956; the address bytes stand reversed.
        if (line.find(" 0100007F:0F74 ") != std::string::npos) return true;
    }
    return false;
}

FakeCameraProcess::FakeCameraProcess() {
    const char* arguments[] = {"arv-fake-gv-camera-0.8", "-i", cameraAddress, nullptr};
    const int failure = posix_spawnp(&pid_, arguments[0], nullptr, nullptr, const_cast<char**>(arguments), environ);
    if (failure != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start arv-fake-gv-camera-0.8 (aravis-tools): error " << failure;
        return;
    }
    waitUntilListening();
}

FakeCameraProcess::~FakeCameraProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

void FakeCameraProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Keeps the destructor from signalling a reaped pid.
    pid_ = -1;
}

}  // namespace ArvCtiTest
