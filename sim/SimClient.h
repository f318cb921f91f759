// A test's and tool's handle on the simulated producer: loads the same .cti
// file the library loads (so both see one producer instance) and talks to it
// through its SimCti_Control export. Header-only; link vantix_platform and vantix_tool_support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace SimCti {

inline std::string defaultPath() { return Platform::executableDirectory() + "/simcti.cti"; }
inline std::string noImageReleasePath() {
    return Platform::executableDirectory() + "/simcti_noimagerelease.cti";
}
// Only the names the library requires (not built for Windows).
inline std::string calledOnlyPath() { return Platform::executableDirectory() + "/simcti_calledonly.cti"; }

struct Counts {
    int64_t openHandles = 0;
    int64_t announced = 0;
    int64_t queued = 0;
    int64_t produced = 0;
    int64_t delivered = 0;
    int64_t lost = 0;
    int64_t waiters = 0;
    // Calls made while the producer was not initialised (see LibraryWindow.h).
    int64_t outsideCalls = 0;
};

class Client {
public:
    explicit Client(const std::string& path = defaultPath()) : path_(path) {
        std::string reason;
        module_ = Platform::loadLibrary(path, reason);
        if (module_ == nullptr) {
            throw std::runtime_error("cannot load the simulated producer " + path +
                                     (reason.empty() ? std::string() : ": " + reason));
        }
        control_ = reinterpret_cast<ControlFn>(Platform::findSymbol(module_, "SimCti_Control"));
        if (control_ == nullptr) {
            Platform::freeLibrary(module_);
            throw std::runtime_error(path + " has no SimCti_Control export");
        }
    }
    ~Client() { Platform::freeLibrary(module_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Runs one control command and returns its answer. Commands that change
    // state answer with short texts, so only read commands are ever repeated
    // for a bigger buffer.
    std::string command(const std::string& text) {
        std::vector<char> answer(64 * 1024);
        for (;;) {
            size_t size = answer.size();
            const int32_t result = control_(text.c_str(), answer.data(), &size);
            if (result == 0) return std::string(answer.data());
            if (result == -1016 && size > answer.size()) {
                answer.resize(size + size / 2);
                continue;
            }
            throw std::runtime_error("simulated producer refused \"" + text + "\": " +
                                     std::string(answer.data()));
        }
    }

    // The calls that drive the producer, oldest first; its GrabberTrace
    // calls are left out (the traces command has them rendered).
    std::vector<std::string> callLog() {
        std::vector<std::string> kept;
        for (std::string& line : fullCallLog()) {
            if (line.rfind("GrabberTrace ", 0) != 0) kept.push_back(std::move(line));
        }
        return kept;
    }
    // Every call, GrabberTrace calls included.
    std::vector<std::string> fullCallLog() { return lines(command("log")); }

    // Only the calls of one entry point.
    std::vector<std::string> callLog(const std::string& entryPoint) {
        std::vector<std::string> selected;
        for (std::string& line : fullCallLog()) {
            if (line.compare(0, entryPoint.size(), entryPoint) == 0 &&
                (line.size() == entryPoint.size() || line[entryPoint.size()] == ' ')) {
                selected.push_back(std::move(line));
            }
        }
        return selected;
    }

    void resetCallLog() { command("log reset"); }

    Counts counts() {
        Counts counts;
        std::istringstream in(command("counts"));
        std::string pair;
        while (in >> pair) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = pair.substr(0, equals);
            const int64_t value = std::stoll(pair.substr(equals + 1));
            if (key == "open_handles") counts.openHandles = value;
            else if (key == "announced") counts.announced = value;
            else if (key == "queued") counts.queued = value;
            else if (key == "produced") counts.produced = value;
            else if (key == "delivered") counts.delivered = value;
            else if (key == "lost") counts.lost = value;
            else if (key == "waiters") counts.waiters = value;
            else if (key == "outside_calls") counts.outsideCalls = value;
        }
        return counts;
    }

    void reset() { command("reset"); }

    const std::string& path() const { return path_; }

private:
    using ControlFn = int32_t (*)(const char*, char*, size_t*);

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty()) result.push_back(line);
        }
        return result;
    }

    std::string path_;
    void* module_ = nullptr;
    ControlFn control_ = nullptr;
};

}  // namespace SimCti
