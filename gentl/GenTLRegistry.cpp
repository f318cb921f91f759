// The handle registry: with shared true, every user of a module gets the same
// producer handle, and the producer handle is closed by its last user.
#include <mutex>

#include "gentl/GenTL.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane {

namespace {

using Guard = std::lock_guard<Platform::RecursiveLock>;

// The entry of a map whose handle is `handle`, or end().
template <typename Map>
typename Map::iterator findByHandle(Map& map, void* handle) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second.handle == handle) return it;
    }
    return map.end();
}

}  // namespace

TL_HANDLE GenTL::tlOpen() {
    if (!shared_) return impl_.tlOpen();
    Guard guard(lock_);
    trace<Traces::RegistryTlOpen>(logger_, tl_.useCount);
    if (tl_.useCount == 0) tl_.set(impl_.tlOpen(), 0);
    return tl_.use();
}

IF_HANDLE GenTL::tlOpenInterface(TL_HANDLE tlh, const std::string& ifID) {
    if (!shared_) return impl_.tlOpenInterface(tlh, ifID);
    Guard guard(lock_);
    Entry& entry = interfaces_[ifID];
    trace<Traces::RegistryTlOpenInterface>(logger_, tlh, ifID, entry.useCount);
    if (entry.useCount == 0) entry.set(impl_.tlOpenInterface(tlh, ifID), 0);
    return entry.use();
}

DEV_HANDLE GenTL::ifOpenDevice(IF_HANDLE ifh, const std::string& devID, DEVICE_ACCESS_FLAGS flags) {
    if (!shared_) return impl_.ifOpenDevice(ifh, devID, flags);
    Guard guard(lock_);
    Entry& entry = devices_[ifh][devID];
    if (entry.useCount != 0 && entry.flagsInForce() != flags) {
        trace<Traces::RegistryIfOpenDeviceConflict>(logger_, ifh, devID, flags, entry.flagsInForce());
        throw gentl_error(GC_ERR_RESOURCE_IN_USE, "Corvane::GenTL::ifOpenDevice");
    }
    trace<Traces::RegistryIfOpenDevice>(logger_, ifh, devID, flags, static_cast<uint32_t>(entry.useCount));
    if (entry.useCount == 0) entry.set(impl_.ifOpenDevice(ifh, devID, flags), flags);
    return entry.use();
}

DS_HANDLE GenTL::devOpenDataStream(DEV_HANDLE devh, const std::string& dsID) {
    if (!shared_) return impl_.devOpenDataStream(devh, dsID);
    Guard guard(lock_);
    Entry& entry = dataStreams_[devh][dsID];
    trace<Traces::RegistryDevOpenDataStream>(logger_, devh, dsID, entry.useCount);
    if (entry.useCount == 0) entry.set(impl_.devOpenDataStream(devh, dsID), 0);
    return entry.use();
}

void GenTL::tlClose(TL_HANDLE tlh) {
    if (!shared_) return impl_.tlClose(tlh);
    Guard guard(lock_);
    trace<Traces::RegistryTlClose>(logger_, tlh, tl_.useCount);
    if (tl_.release(tlh) != 0) return;
    // The last user: children still registered are forgotten, not closed.
    interfaces_.clear();
    devices_.clear();
    dataStreams_.clear();
    impl_.tlClose(tlh);
}

void GenTL::ifClose(IF_HANDLE ifh) {
    if (!shared_) return impl_.ifClose(ifh);
    Guard guard(lock_);
    const auto found = findByHandle(interfaces_, ifh);
    if (found == interfaces_.end()) {
        trace<Traces::RegistryIfCloseUnknown>(logger_, ifh);
        throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::GenTL::ifClose");
    }
    trace<Traces::RegistryIfClose>(logger_, ifh, found->second.useCount);
    if (found->second.release(ifh) != 0) return;
    interfaces_.erase(found);
    if (const auto children = devices_.find(ifh); children != devices_.end()) {
        for (const auto& [devID, device] : children->second) dataStreams_.erase(device.handle);
        devices_.erase(children);
    }
    impl_.ifClose(ifh);
}

void GenTL::devClose(DEV_HANDLE devh) {
    if (!shared_) return impl_.devClose(devh);
    Guard guard(lock_);
    IF_HANDLE parent = nullptr;
    try {
        parent = impl_.devGetParentIF(devh);
    } catch (const gentl_error&) {
        trace<Traces::RegistryDevCloseInvalid>(logger_, devh);
        throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::GenTL::devClose");
    }
    auto& siblings = devices_[parent];
    const auto found = findByHandle(siblings, devh);
    if (found == siblings.end()) {
        trace<Traces::RegistryDevCloseUnknown>(logger_, devh);
        throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::GenTL::devClose");
    }
    trace<Traces::RegistryDevClose>(logger_, devh, found->second.useCount);
    if (found->second.release(devh) != 0) return;
    siblings.erase(found);
    dataStreams_.erase(devh);
    impl_.devClose(devh);
}

void GenTL::dsClose(DS_HANDLE dsh) {
    if (!shared_) return impl_.dsClose(dsh);
    Guard guard(lock_);
    DEV_HANDLE parent = nullptr;
    try {
        parent = impl_.dsGetParentDev(dsh);
    } catch (const gentl_error&) {
        trace<Traces::RegistryDsCloseInvalid>(logger_, dsh);
        throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::GenTL::dsClose");
    }
    auto& siblings = dataStreams_[parent];
    const auto found = findByHandle(siblings, dsh);
    if (found == siblings.end()) {
        trace<Traces::RegistryDsCloseUnknown>(logger_, dsh);
        throw gentl_error(GC_ERR_INVALID_HANDLE, "Corvane::GenTL::dsClose");
    }
    trace<Traces::RegistryDsClose>(logger_, dsh, found->second.useCount);
    if (found->second.release(dsh) != 0) return;
    siblings.erase(found);
    impl_.dsClose(dsh);
}

}  // namespace Corvane
