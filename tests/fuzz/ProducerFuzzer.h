// A fuzzer for the producers, loaded as the library loads them: every entry
// point called with handles valid, closed and made up, commands known and
// unknown, and every answer taken through the size protocol (the size asked
// first, then a buffer of exactly that size, then one byte too few); every
// module's port read and written at each edge of each register its XML
// declares and at the edges of the address space. Random choices come from
// a fixed seed, so a run can be repeated exactly.
//
// What it checks besides the sanitizers: an answer never claims more bytes
// than the buffer had, a buffer one byte too small is never filled, a size
// of 0 and a range past the end of the address space are refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "producer-common/EntryTypes.h"

namespace ProducerFuzz {

// Every exported entry point, bound by name from the loaded file.
struct EntryPoints {
#define PRODUCER_ENTRY(result, name, parameters, arguments) result(GENTL_CALL* name) parameters = nullptr;
#include "producer-common/EntryPoints.h"
#undef PRODUCER_ENTRY
};

// One register (or other range) of a port: where it starts, how long it is.
struct PortRange {
    uint64_t address;
    uint64_t length;
};

// One access of the edge table and what the port must answer.
struct PortEdge {
    uint64_t address;
    size_t size;
    enum class Expect { Any, Refused, InvalidParameter, InvalidAddress, Success } expect;
};

class Fuzzer {
public:
    // Loads the producer and initialises it; throws with the reason when it
    // cannot be loaded or bound.
    Fuzzer(const std::string& producerPath, uint32_t seed);
    ~Fuzzer();
    Fuzzer(const Fuzzer&) = delete;
    Fuzzer& operator=(const Fuzzer&) = delete;

    // Opens the first interface, device, its port and its stream; false with
    // the reason in problems() when the producer offers none.
    bool openChain();

    // Every info command in a fixed table on every handle, through the size
    // protocol; then every entry point once on every handle.
    void runTable();
    // Random calls until the time is up; the count of calls made.
    uint64_t runRandom(std::chrono::milliseconds duration);

    // The port edges of one port: each register the port's XML declares and
    // the edges of the address space, with what each must answer.
    std::vector<PortEdge> portEdges(void* port);
    // Runs the edges on the port (reads, and writes of what was read).
    void runPortEdges(void* port);
    // Keeps accesses of the remote port that reach the camera to whole words
    // within its declared registers (for a camera that takes nothing else).
    void cameraWordsOnly() { cameraWordsOnly_ = true; }
    // The module handles opened by openChain (TL, IF, DEV, remote port, DS).
    std::vector<void*> modules() const;

    // Each answer that broke a rule, with the call that gave it.
    const std::vector<std::string>& problems() const { return problems_; }
    uint64_t calls() const { return calls_; }

private:
    void* handleChoice();
    int32_t commandChoice();
    std::string textChoice();
    void problem(const std::string& text);
    // One answer of a call taking (type, buffer, size): asked, exact, short.
    template <typename Call>
    void sizeProtocol(const std::string& what, Call call);
    void infoCalls(void* handle, int32_t command);
    void idCalls(void* handle, uint32_t index);
    void otherCalls(void* handle);
    void eventCalls(void* handle, int32_t eventType);
    void bufferCalls();
    void portCall(void* port, uint64_t address, size_t size, PortEdge::Expect expect);
    std::string portXml(void* port);
    bool reachesCameraBadly(void* port, uint64_t address, size_t size) const;

    void* module_ = nullptr;
    EntryPoints entries_;
    std::mt19937 random_;
    bool initialized_ = false;
    bool cameraWordsOnly_ = false;
    uint64_t cameraRegistersEnd_ = 0;
    void* tl_ = nullptr;
    void* iface_ = nullptr;
    void* dev_ = nullptr;
    void* port_ = nullptr;
    void* ds_ = nullptr;
    std::vector<void*> buffers_;
    std::vector<void*> events_;
    std::vector<std::string> problems_;
    uint64_t calls_ = 0;
};

}  // namespace ProducerFuzz
