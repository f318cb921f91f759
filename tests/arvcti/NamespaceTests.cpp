// The namespace script itself: a program run through it must see its own
// processes in /proc, or whatever reads /proc/self or /proc/PID in there
// (LeakSanitizer's check at exit first) reads another process's entry. Under
// AddressSanitizer this program ends with that check, so a script without a
// /proc of its own fails the run here rather than at random elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// The "Pid:" line of /proc/self/status, or -1.
long pidInProcSelf() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Pid:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

TEST(NamespaceScript, ProcShowsTheProgramsOwnProcessId) {
    EXPECT_EQ(pidInProcSelf(), static_cast<long>(getpid()));
}

TEST(NamespaceScript, AProgramWithAThreadEndsWithItsLeakCheckDone) {
    // A thread of its own makes the leak check walk /proc/PID/task at exit.
    long seenByThread = 0;
    std::thread thread([&] { seenByThread = pidInProcSelf(); });
    thread.join();
    EXPECT_EQ(seenByThread, static_cast<long>(getpid()));
}

}  // namespace
