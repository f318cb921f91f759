/*
 * Asks a GigE Vision camera over UDP whether it still answers and still grants control, using
 * small GVCP requests on a socket separate from Aravis. GvcpReader builds the requests and matches
 * answers by request ID, and cameraAnswers uses it for a short one-off check. Heartbeat repeats a
 * register read on its own thread until it is destroyed or finds the camera lost, which it reports
 * once through its callback. Silence and an error answer are kept apart throughout, because an
 * error still proves that the camera is there.
 */
#include "arvcti/Heartbeat.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace ArvCti {
namespace {

constexpr uint16_t gvcpPort = 3956;
constexpr unsigned char gvcpKey = 0x42;
constexpr unsigned char ackRequired = 0x01;
constexpr uint16_t readRegisterCommand = 0x0080;
constexpr uint16_t readRegisterAck = 0x0081;
constexpr uint16_t readMemoryCommand = 0x0084;
constexpr uint16_t readMemoryAck = 0x0085;
constexpr uint32_t controlBits = 0x3;  // exclusive or control access

// The pause between the end of one probe and the start of the next, so a slow probe delays the one
// after it.
constexpr auto period = std::chrono::milliseconds(250);
constexpr int probeTimeoutMs = 200;
// Silent for this many probes in a row (about a second): lost.
constexpr int silentProbes = 4;

// GVCP fields are big-endian, so bytes are written one by one whatever the host's order: 0x0084
// becomes 00 84.
void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}
void put32(unsigned char* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value >> 16));
    put16(at + 2, static_cast<uint16_t>(value));
}
uint16_t get16(const unsigned char* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
// Widened before the shift, since a 16-bit value promoted to int could overflow when shifted by
// 16.
uint32_t get32(const unsigned char* at) { return uint32_t{get16(at)} << 16 | get16(at + 2); }

}  // namespace

GvcpReader::GvcpReader(const std::string& address) {
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_port = htons(gvcpPort);
    // Accepts a numeric IPv4 address; a host name fails and the constructor leaves without opening
    // a socket.
    if (inet_pton(AF_INET, address.c_str(), &camera.sin_addr) != 1) return;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connected: only the camera's answers arrive, and a host that has
    // nothing on the port says so at once.
    if (socket_ >= 0 && connect(socket_, reinterpret_cast<const sockaddr*>(&camera), sizeof camera) != 0) {
        close(socket_);
        socket_ = -1;
    }
}

GvcpReader::~GvcpReader() {
    if (socket_ >= 0) close(socket_);
}

// After 65535 comes 1. Each attempt takes a new ID, which lets exchange recognise a late answer to
// an earlier one.
uint16_t GvcpReader::nextId() {
    // GVCP request IDs are never 0.
    nextId_ = static_cast<uint16_t>(nextId_ == 0xFFFF ? 1 : nextId_ + 1);
    return nextId_;
}

// answerSize holds the buffer's capacity on entry and the answer's length on success. False covers
// a missing socket, a failed send, a refusal and a timeout alike.
bool GvcpReader::exchange(const unsigned char* request, size_t size, uint16_t id, unsigned char* answer,
                          size_t& answerSize, int timeoutMs) {
    if (socket_ < 0 || send(socket_, request, size, 0) != static_cast<ssize_t>(size)) return false;
    // Fixed once, so skipped answers do not extend the wait: a stale one after 150 ms of 200
    // leaves 50 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without end.
        if (left.count() <= 0) return false;
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t got = recv(socket_, answer, answerSize, 0);
        if (got < 0) return false;  // refused: nothing listens there
        // An answer to an earlier, timed-out request is skipped.
        if (got >= 8 && get16(answer + 6) == id) {
            // Written for a matching answer only, so after a skipped one the next recv still sees
            // the full capacity.
            answerSize = static_cast<size_t>(got);
            return true;
        }
    }
}

// Retries are for silence; the first answer ends the loop, even an error. answered tells these
// apart when the result is empty.
std::optional<uint32_t> GvcpReader::readRegister(uint32_t address, int tries, int timeoutMs, bool* answered) {
    if (answered != nullptr) *answered = false;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const uint16_t id = nextId();
        unsigned char request[12] = {gvcpKey, ackRequired};
        put16(request + 2, readRegisterCommand);
        // The length counts what follows the 8-byte header, here the 4-byte address.
        put16(request + 4, 4);
        put16(request + 6, id);
        put32(request + 8, address);
        unsigned char answer[64];
        size_t size = sizeof answer;
        if (!exchange(request, sizeof request, id, answer, size, timeoutMs)) continue;
        // Any answer, an error status included, shows the camera is there;
        // only a good one carries the value.
        if (answered != nullptr) *answered = true;
        // The value sits behind the header, so a usable answer has at least 8 + 4 = 12 bytes.
        if (size >= 12 && get16(answer) == 0 && get16(answer + 2) == readRegisterAck) return get32(answer + 8);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> GvcpReader::readText(uint32_t address, uint32_t length, int tries, int timeoutMs) {
    // With at most 512 bytes of text, the answer takes up to 524 and fits the 600-byte buffer.
    if (length == 0 || length > 512 || length % 4 != 0) return std::nullopt;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const uint16_t id = nextId();
        unsigned char request[16] = {gvcpKey, ackRequired};
        put16(request + 2, readMemoryCommand);
        put16(request + 4, 8);
        put16(request + 6, id);
        put32(request + 8, address);
        // Bytes 12 and 13 stay zero from the initialiser; the count fills the last two.
        put16(request + 14, static_cast<uint16_t>(length));
        unsigned char answer[600];
        size_t size = sizeof answer;
        if (!exchange(request, sizeof request, id, answer, size, timeoutMs)) continue;
        if (size < 12 + length || get16(answer) != 0 || get16(answer + 2) != readMemoryAck) return std::nullopt;
        const char* text = reinterpret_cast<const char*>(answer + 12);
        // Stops at the first zero byte or after length bytes, so a text filling the whole field
        // needs no terminator.
        return std::string(text, strnlen(text, length));
    }
    return std::nullopt;
}

bool cameraAnswers(const std::string& address) {
    GvcpReader reader(address);
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool answered = false;
        // The register's value is ignored; answered alone decides. Three silent tries take about
        // 450 ms with the pauses.
        reader.readRegister(controlPrivilegeRegister, 1, 100, &answered);
        if (answered) return true;
        // A refusal comes back at once: give a restarting camera a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The thread may enter run() before this constructor ends, so thread_ must be declared after the
// members run() uses.
Heartbeat::Heartbeat(const std::string& address, bool holdsControl, std::function<void(const std::string&)> lost)
    : address_(address), holdsControl_(holdsControl), lost_(std::move(lost)), thread_([this] { run(); }) {}

Heartbeat::~Heartbeat() {
    {
        // Set under the mutex so that run() cannot miss it between testing stopping_ and going to
        // sleep.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a running probe or callback, so the object must not be destroyed from inside
    // lost_, where the thread would join itself.
    thread_.join();
}

void Heartbeat::run() {
    GvcpReader reader(address_);
    int silent = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    // False after a full period means probe again; true means stopping_ was set.
    while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
        // Released during the probe and the callback, so the destructor can set stopping_
        // meanwhile.
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        bool answered = false;
        const std::optional<uint32_t> privilege =
            reader.readRegister(controlPrivilegeRegister, 1, probeTimeoutMs, &answered);
        std::string reason;
        if (!answered) {
            // A refusal comes back at once; count it as a probe's time.
            const auto spent = std::chrono::steady_clock::now() - started;
            if (spent < std::chrono::milliseconds(probeTimeoutMs)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(probeTimeoutMs) - spent);
            }
            if (++silent == silentProbes) reason = "no answer to the producer's heartbeat for 1 s";
        } else {
            silent = 0;
            // An answer without a value says nothing about control and is not held against the
            // camera. A value of 2 keeps control, 0 means it is gone.
            if (holdsControl_ && privilege && (*privilege & controlBits) == 0) {
                reason = "the camera no longer grants this host control (restarted, or the heartbeat lapsed)";
            }
        }
        if (!reason.empty()) {
            lost_(reason);
            lock.lock();
            return;  // told once; a reopened camera gets a heartbeat of its own
        }
        lock.lock();
    }
}

}  // namespace ArvCti
