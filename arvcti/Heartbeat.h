// The producer's own look at a GigE Vision camera, apart from Aravis: single
// GVCP register and memory reads from a socket of its own, each bounded to a
// fraction of a second. Aravis's control channel retries each command for
// seconds and tells a lost camera only after about ten, which would keep a
// host's stop and dispose waiting on a camera that is gone; these reads say
// at once whether the camera answers, and read a camera's identity before it
// is opened (no control is taken).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ArvCti {

class GvcpReader {
public:
    explicit GvcpReader(const std::string& address);  // an IPv4 address
    ~GvcpReader();
    GvcpReader(const GvcpReader&) = delete;
    GvcpReader& operator=(const GvcpReader&) = delete;

    // One 32-bit register; nullopt when no answer came in `tries` attempts
    // of `timeoutMs` each (or the host refused the packet at once), or the
    // camera answered with an error (access denied, say): `answered` tells
    // the two apart.
    std::optional<uint32_t> readRegister(uint32_t address, int tries, int timeoutMs, bool* answered = nullptr);
    // A text field of the bootstrap registers (up to 512 bytes).
    std::optional<std::string> readText(uint32_t address, uint32_t length, int tries, int timeoutMs);

private:
    uint16_t nextId();
    bool exchange(const unsigned char* request, size_t size, uint16_t id, unsigned char* answer, size_t& answerSize,
                  int timeoutMs);
    int socket_ = -1;
    uint16_t nextId_ = 1;
};

// The bootstrap registers read here.
inline constexpr uint32_t controlPrivilegeRegister = 0x0A00;
inline constexpr uint32_t manufacturerRegister = 0x0048;
inline constexpr uint32_t modelRegister = 0x0068;
inline constexpr uint32_t versionRegister = 0x0088;
inline constexpr uint32_t serialRegister = 0x00D8;

// A thread that reads the camera's control-privilege register every quarter
// second and calls `lost` once, from that thread, when the camera stays
// silent for a second, or answers without this host's control (it was
// restarted, or gave control away after missing the heartbeat).
class Heartbeat {
public:
    Heartbeat(const std::string& address, bool holdsControl, std::function<void(const std::string&)> lost);
    ~Heartbeat();  // stops and joins; never call it from `lost`
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    void run();
    std::string address_;
    bool holdsControl_;
    std::function<void(const std::string&)> lost_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// Whether the camera answers at all now (a few quick reads).
bool cameraAnswers(const std::string& address);

}  // namespace ArvCti
