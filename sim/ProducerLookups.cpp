// Handle lookups: each returns the module a handle names, or null when it
// is not open (or, for a buffer, not announced on that stream).
#include "sim/Producer.h"

namespace SimCti {
namespace {

template <typename Module>
Module* findIn(std::map<const void*, Module>& modules, const void* handle) {
    auto found = modules.find(handle);
    return found == modules.end() ? nullptr : &found->second;
}

}  // namespace

TransportLayer* Producer::findTl(const void* handle) { return findIn(transportLayers_, handle); }
Interface* Producer::findIf(const void* handle) { return findIn(interfaces_, handle); }
Device* Producer::findDev(const void* handle) { return findIn(devices_, handle); }
Stream* Producer::findDs(const void* handle) { return findIn(streams_, handle); }
Event* Producer::findEvent(const void* handle) { return findIn(events_, handle); }

Buffer* Producer::findBuffer(const Stream& stream, const void* handle) {
    Buffer* buffer = findIn(buffers_, handle);
    return buffer != nullptr && buffer->stream == stream.handle ? buffer : nullptr;
}

}  // namespace SimCti
