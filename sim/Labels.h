// Handle values and their names in the call log. A handle is a token that
// is never issued twice during the life of the module, so a closed handle
// can never be mistaken for a newer one; its label ("DS1") counts per kind
// in issue order since the last reset.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace SimCti {

enum class HandleKind { TransportLayer, Interface, Device, Port, DataStream, Buffer, Event, Count };

class Labels {
public:
    void* issue(HandleKind kind);
    // The label of a handle issued since the last reset, else its value
    // in hexadecimal ("null" for a null pointer).
    std::string of(const void* handle);
    std::optional<std::string> find(const void* handle);
    void reset();

private:
    std::mutex mutex_;
    uint64_t nextToken_ = 1;
    int counters_[static_cast<int>(HandleKind::Count)] = {};
    std::unordered_map<const void*, std::string> labels_;
};

std::string pointerText(const void* pointer);

}  // namespace SimCti
