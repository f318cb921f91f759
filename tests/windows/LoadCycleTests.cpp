// A plug-in host's life with the library: it loads vantixcam.dll, uses it
// and frees it again, thousands of times in one process. Whatever a load
// takes (thread-local-storage slots, threads, handles, memory) must come back
// at FreeLibrary, and the DLL must really go (a host may then replace the
// file): a slot lost per load would end the process after about a thousand
// loads.
#include "platform/WindowsHeaders.h"

#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ToolSupport.h"
#include "sim/SimClient.h"
#include "sim/SimFrame.h"
#include "tests/windows/DecoratedExports.h"

namespace {

const std::string folder = Platform::executableDirectory();

// Thread-local-storage slots still free in this process (1,088 in all).
int freeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) taken.push_back(slot);
    for (DWORD slot : taken) TlsFree(slot);
    return static_cast<int>(taken.size());
}

int threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
    }
    CloseHandle(snapshot);
    return threads;
}

// Open handles of this process, found by asking the system about every
// handle value in turn (GetProcessHandleCount gives 0 under Wine).
int openHandles() {
    int handles = 0;
    for (ULONG_PTR value = 4; value < 4 * 16384; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++handles;
    }
    return handles;
}

// Bytes allocated and not freed on all heaps of the process (the C
// run-time's malloc among them): exact, where the commit charge moves in
// steps of the heaps' growth.
SIZE_T heapBytesInUse() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    SIZE_T inUse = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) inUse += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return inUse;
}

struct Resources {
    int freeTlsSlots = 0;
    int threads = 0;
    int handles = 0;
    SIZE_T committedBytes = 0;  // the process's commit charge
    SIZE_T heapBytes = 0;
};

Resources sampleResources() {
    Resources sample;
    sample.freeTlsSlots = freeTlsSlots();
    sample.threads = threadsOfThisProcess();
    sample.handles = openHandles();
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    // PagefileUsage is the commit charge; Wine leaves PrivateUsage at 0.
    sample.committedBytes = memory.PagefileUsage;
    sample.heapBytes = heapBytesInUse();
    return sample;
}

std::string describe(const Resources& sample) {
    return std::to_string(sample.freeTlsSlots) + " free TLS slots, " + std::to_string(sample.threads) +
           " threads, " + std::to_string(sample.handles) + " handles, " +
           std::to_string(sample.committedBytes / 1024) + " KiB committed, " + std::to_string(sample.heapBytes) +
           " heap bytes in use";
}

// The library writes a failed call's message on the standard output; the
// failing call of every cycle would print thousands of them.
class StandardOutputSilenced {
public:
    StandardOutputSilenced() {
        std::fflush(stdout);
        saved_ = _dup(1);
        const int nothing = _open("NUL", _O_WRONLY);
        _dup2(nothing, 1);
        _close(nothing);
    }
    ~StandardOutputSilenced() {
        std::fflush(stdout);
        _dup2(saved_, 1);
        _close(saved_);
    }
    StandardOutputSilenced(const StandardOutputSilenced&) = delete;
    StandardOutputSilenced& operator=(const StandardOutputSilenced&) = delete;

private:
    int saved_ = -1;
};

// A call the library refuses, made on a thread of its own that then ends:
// its error path throws and catches inside the DLL, which keeps the thread's
// exception state until the thread ends.
bool refusedOnAnotherThread(const WindowsHost::Exports& api) {
    struct Call {
        const WindowsHost::Exports* api;
        int result = 0;
        static DWORD WINAPI run(LPVOID argument) {
            auto* call = static_cast<Call*>(argument);
            call->result = call->api->setExposureTime(std::nan(""));
            return 0;
        }
    } call{&api};
    HANDLE thread = CreateThread(nullptr, 0, &Call::run, &call, 0, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.result == -1;
}

// One host session: load, Init, a refused call on the host's thread and one
// on a thread that ends, three software-triggered frames, Dispose,
// FreeLibrary. Returns an empty text or what went wrong.
std::string oneSession(const std::string& library) {
    const StandardOutputSilenced quiet;
    HMODULE module = LoadLibraryA(library.c_str());
    if (module == nullptr) return "LoadLibraryA failed with error " + std::to_string(GetLastError());
    std::string fault;
    const WindowsHost::Exports api(module);
    if (!api.complete()) {
        fault = "an export is missing";
    } else if (api.init(0) != 0) {
        fault = "Corvane_Init failed";
    } else {
        std::vector<char> text(4096, '\0');
        if (api.setConfigration("TriggerSource", "Software") != 0 || api.setConfigration("TriggerMode", "On") != 0 ||
            api.getConfigration("PayloadSize", text.data()) != 0) {
            fault = "setting up the software trigger failed";
        } else if (api.setExposureTime(std::nan("")) != -1 || !refusedOnAnotherThread(api)) {
            fault = "Corvane_SetExposureTime accepted NaN";
        } else if (api.cameraStart() != 0) {
            fault = "Corvane_CameraStart failed";
        } else {
            std::vector<unsigned char> frame(std::stoull(text.data()));
            uint64_t previous = 0;
            for (int i = 0; i < 3 && fault.empty(); ++i) {
                if (api.setTriggerSoftware(frame.data(), static_cast<long long>(frame.size())) != 0) {
                    fault = "Corvane_SetTriggerSoftware failed";
                    break;
                }
                std::string why;
                const auto number = SimCti::verifyFrame(frame.data(), frame.size(), &why);
                if (!number || *number <= previous) fault = "frame " + std::to_string(i) + " is not a new intact one: " + why;
                if (number) previous = *number;
            }
            if (api.cameraStop() != 0 && fault.empty()) fault = "Corvane_CameraStop failed";
        }
        if (api.dispose() != 0 && fault.empty()) fault = "Corvane_Dispose failed";
    }
    FreeLibrary(module);
    if (fault.empty() && GetModuleHandleA("vantixcam.dll") != nullptr) fault = "vantixcam.dll is still loaded";
    return fault;
}

TEST(LoadCycles, EveryLoadGivesBackWhatItTook) {
    SetEnvironmentVariableA("CORVANE_DEFAULT_GENTL_PRODUCER", nullptr);
    SetEnvironmentVariableA("CORVANE_COAXPRESS_GENTL64_CTI", (folder + "\\simcti.cti").c_str());
    SetEnvironmentVariableA("CORVANE_FRAME_TIMEOUT_MS", "60000");  // a hang guard only
    const std::string library = folder + "\\vantixcam.dll";
    ASSERT_EQ(GetModuleHandleA("vantixcam.dll"), nullptr) << "the test program must not link the DLL";
    // The simulated producer stays loaded and records every call, trace and
    // handle of every session; it forgets them after each cycle, so that only
    // the library's memory is counted.
    SimCti::Client sim(folder + "\\simcti.cti");

    constexpr int cycles = 5000;
    constexpr int sampleEvery = 500;
    // What one process takes once (the simulated producer, which stays loaded,
    // the C run-time's buffers) is taken by the first cycle.
    // Committed memory moves with the heap's own housekeeping; a leak of a
    // few hundred bytes per load would pass this bound within 5,000 loads.
    constexpr SIZE_T committedSlack = 1024 * 1024;
    // The heaps' bytes in use are exact; what moves is the heaps' own
    // housekeeping. 16 bytes lost per load would pass this by the 5,000th.
    constexpr SIZE_T heapSlack = 64 * 1024;
    // The producer's threads run-time keeps a few handles of its threads for
    // a while after they end; the count moves by one or two between samples.
    constexpr int handleSlack = 8;
    Resources first;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string fault = oneSession(library);
        ASSERT_EQ(fault, "") << "cycle " << cycle;
        sim.reset();
        if (cycle != 1 && cycle % sampleEvery != 0) continue;
        const Resources now = sampleResources();
        std::fprintf(stderr, "after %d loads: %s\n", cycle, describe(now).c_str());
        if (cycle == 1) {
            first = now;
            continue;
        }
        ASSERT_EQ(now.freeTlsSlots, first.freeTlsSlots) << "TLS slots lost by load " << cycle;
        ASSERT_EQ(now.threads, first.threads) << "threads left running by load " << cycle;
        ASSERT_LE(now.handles, first.handles + handleSlack) << "handles left open by load " << cycle;
        ASSERT_LE(now.committedBytes, first.committedBytes + committedSlack) << "memory kept by load " << cycle;
        ASSERT_LE(now.heapBytes, first.heapBytes + heapSlack) << "heap memory kept by load " << cycle;
    }
}

// A host that keeps the DLL loaded and calls it from threads that come and
// go: each thread's exception state goes with the thread, not only at unload.
TEST(LoadCycles, ThreadsThatEndWhileTheDllStaysLoadedLeaveNothing) {
    HMODULE module = LoadLibraryA((folder + "\\vantixcam.dll").c_str());
    ASSERT_NE(module, nullptr) << "LoadLibraryA failed with error " << GetLastError();
    const WindowsHost::Exports api(module);
    ASSERT_TRUE(api.complete());
    constexpr int threads = 2000;
    constexpr int warmUp = 100;
    constexpr SIZE_T heapSlack = 16 * 1024;  // 8 bytes per thread would pass it
    Resources first;
    for (int thread = 1; thread <= threads; ++thread) {
        bool refused = false;
        {
            const StandardOutputSilenced quiet;
            refused = refusedOnAnotherThread(api);
        }
        ASSERT_TRUE(refused) << "thread " << thread;
        if (thread == warmUp) first = sampleResources();
    }
    const Resources last = sampleResources();
    std::fprintf(stderr, "after %d threads: %s\nafter %d threads: %s\n", warmUp, describe(first).c_str(), threads,
                 describe(last).c_str());
    EXPECT_EQ(last.freeTlsSlots, first.freeTlsSlots);
    EXPECT_LE(last.heapBytes, first.heapBytes + heapSlack) << "the ended threads' states are kept";
    FreeLibrary(module);
}

}  // namespace
