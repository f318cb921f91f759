// Handle lookups: each returns the module a handle names, or null when it
// is not open (or, for a buffer, not announced on that stream).
#include "sim/Producer.h"

namespace SimCti {

TransportLayer* Producer::findTl(const void* handle) {
    auto found = transportLayers_.find(handle);
    return found == transportLayers_.end() ? nullptr : &found->second;
}
Interface* Producer::findIf(const void* handle) {
    auto found = interfaces_.find(handle);
    return found == interfaces_.end() ? nullptr : &found->second;
}
Device* Producer::findDev(const void* handle) {
    auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : &found->second;
}
Stream* Producer::findDs(const void* handle) {
    auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : &found->second;
}
Buffer* Producer::findBuffer(const Stream& stream, const void* handle) {
    auto found = buffers_.find(handle);
    if (found == buffers_.end() || found->second.stream != stream.handle) return nullptr;
    return &found->second;
}
Event* Producer::findEvent(const void* handle) {
    auto found = events_.find(handle);
    return found == events_.end() ? nullptr : &found->second;
}

}  // namespace SimCti
