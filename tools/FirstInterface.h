// The tools' scope guards for producer modules: a closing step run when the
// scope ends, and the transport layer with its first interface open for a
// scope, lists updated.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "gentl/GenTL.h"

namespace InfoTool {

using Corvane::GenTL;

// How long the producer may look for interfaces and devices.
constexpr uint64_t discoveryTimeoutMs = 1000;
// Runs the closing step when the scope ends, whatever way it ends. A close
// that fails leaves nothing to do for a tool that is about to exit.
template <typename Close>
class Closer {
public:
    explicit Closer(Close close) : close_(std::move(close)) {}
    ~Closer() {
        try {
            close_();
        } catch (...) {
        }
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

private:
    Close close_;
};

// The transport layer and its first interface, lists updated, open for the
// scope; the interface closes first, and whatever opened is closed even when
// a later step fails.
class FirstInterface {
public:
    explicit FirstInterface(GenTL& gentl) {
        const TL_HANDLE transportLayer = gentl.tlOpen();
        closeTransportLayer_.emplace([&gentl, transportLayer] { gentl.tlClose(transportLayer); });
        gentl.tlUpdateInterfaceList(transportLayer, discoveryTimeoutMs);
        handle = gentl.tlOpenInterface(transportLayer, gentl.tlGetInterfaceID(transportLayer, 0));
        closeInterface_.emplace([&gentl, opened = handle] { gentl.ifClose(opened); });
        gentl.ifUpdateDeviceList(handle, discoveryTimeoutMs);
    }

    IF_HANDLE handle = nullptr;

private:
    std::optional<Closer<std::function<void()>>> closeTransportLayer_;
    std::optional<Closer<std::function<void()>>> closeInterface_;
};

}  // namespace InfoTool
