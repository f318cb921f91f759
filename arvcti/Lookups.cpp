// Handles to modules, with mutex_ held.
#include "arvcti/Producer.h"

namespace ArvCti {

// Looks a handle up by its address in the producer's tables and gives null when it is not there;
// the handle itself is compared, never dereferenced. The raw pointers are borrowed from the
// tables, so they are good only while mutex_ stays held.
TransportLayer* Producer::findTl(const void* handle) {
    auto found = transportLayers_.find(handle);
    return found == transportLayers_.end() ? nullptr : found->second.get();
}
Interface* Producer::findIf(const void* handle) {
    auto found = interfaces_.find(handle);
    return found == interfaces_.end() ? nullptr : found->second.get();
}
Device* Producer::findDev(const void* handle) {
    auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : found->second.get();
}
// The shared pointer keeps the device alive after mutex_ is released, which a caller needs before
// it can take the device's own lock.
std::shared_ptr<Device> Producer::sharedDevice(const Device* device) {
    auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : found->second;
}
Stream* Producer::findDs(const void* handle) {
    auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : found->second.get();
}
// A buffer of another stream gives null, as the search covers this stream's buffers alone.
Buffer* Producer::findBuffer(const Stream& stream, const void* handle) {
    for (const auto& buffer : stream.buffers) {
        if (buffer.get() == handle) return buffer.get();
    }
    return nullptr;
}
Event* Producer::findEvent(const void* handle) {
    auto found = events_.find(handle);
    return found == events_.end() ? nullptr : found->second.get();
}

}  // namespace ArvCti
