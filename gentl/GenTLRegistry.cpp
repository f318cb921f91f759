// The handle registry: with shared true, every user of a module gets the same
// producer handle, and the producer handle is closed by its last user.
#include <algorithm>
#include <mutex>
#include <optional>

#include "gentl/GenTL.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane {

namespace {

using Guard = std::lock_guard<Platform::RecursiveLock>;

// The entry of a map whose handle is `handle`, or end().
template <typename Map>
auto findByHandle(Map& map, void* handle) -> decltype(map.begin()) {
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
    // The open runs before anything is counted. If it throws, the count stays 0 and the next call
    // tries again.
    if (tl_.useCount == 0) tl_.set(impl_.tlOpen(), 0);
    return tl_.use();
}

IF_HANDLE GenTL::tlOpenInterface(TL_HANDLE tlh, const std::string& ifID) {
    if (!shared_) return impl_.tlOpenInterface(tlh, ifID);
    Guard guard(lock_);
    // Indexing creates an entry with count 0 for an ID not seen before, so first use and reuse
    // after a failed open take the same path.
    Entry& entry = interfaces_[ifID];
    trace<Traces::RegistryTlOpenInterface>(logger_, tlh, ifID, entry.useCount);
    if (entry.useCount == 0) entry.set(impl_.tlOpenInterface(tlh, ifID), 0);
    return entry.use();
}

DEV_HANDLE GenTL::ifOpenDevice(IF_HANDLE ifh, const std::string& devID, DEVICE_ACCESS_FLAGS flags) {
    if (!shared_) return impl_.ifOpenDevice(ifh, devID, flags);
    Guard guard(lock_);
    Entry& entry = devices_[ifh][devID];
    // A device open with flags 3 is refused to a caller asking for 4, while another caller asking
    // for 3 raises the count to 2. With no users left, other flags are accepted.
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
    // Streams are grouped under their device's handle, so closing the device can drop the whole
    // group with one erase.
    if (entry.useCount == 0) entry.set(impl_.devOpenDataStream(devh, dsID), 0);
    return entry.use();
}

void GenTL::tlClose(TL_HANDLE tlh) {
    if (!shared_) return impl_.tlClose(tlh);
    Guard guard(lock_);
    trace<Traces::RegistryTlClose>(logger_, tlh, tl_.useCount);
    // A wrong handle or a zero count throws here, before anything is cleared. After three opens,
    // the first two closes see 2 and 1 and return.
    if (tl_.release(tlh) != 0) return;
    // The last user: children still registered are forgotten, not closed.
    interfaces_.clear();
    devices_.clear();
    dataStreams_.clear();
    // The producer is called last, so even if it throws, the registry is already empty and the
    // next tlOpen opens afresh.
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
        // The streams are keyed by device handle, so they must go while the device entries that
        // hold those handles still exist.
        for (const auto& [devID, device] : children->second) dataStreams_.erase(device.handle);
        devices_.erase(children);
    }
    impl_.ifClose(ifh);
}

// What tells the two kinds of child apart: where its parent is asked for and
// its registry entry kept, what goes with it, and its traces and error text.
struct GenTL::DeviceChild {
    static constexpr const char* parentQuery = "DevGetParentIF";
    static constexpr auto parentOf = &Internal::GenTLImpl::devGetParentIF;
    static constexpr auto close = &Internal::GenTLImpl::devClose;
    // The outer key here is the interface handle, which is what parentOf returns for a device.
    static constexpr Children GenTL::*siblingsByParent = &GenTL::devices_;
    static constexpr Children GenTL::*ownChildren = &GenTL::dataStreams_;
    using Closed = Traces::RegistryDevClose;
    using Invalid = Traces::RegistryDevCloseInvalid;
    using Unknown = Traces::RegistryDevCloseUnknown;
    static constexpr const char* errorText = "Corvane::GenTL::devClose";
};

struct GenTL::DataStreamChild {
    static constexpr const char* parentQuery = "DSGetParentDev";
    static constexpr auto parentOf = &Internal::GenTLImpl::dsGetParentDev;
    static constexpr auto close = &Internal::GenTLImpl::dsClose;
    static constexpr Children GenTL::*siblingsByParent = &GenTL::dataStreams_;
    // A stream has no registered children; the null pointer removes the erase step in closeChild
    // at compile time.
    static constexpr Children GenTL::*ownChildren = nullptr;
    using Closed = Traces::RegistryDsClose;
    using Invalid = Traces::RegistryDsCloseInvalid;
    using Unknown = Traces::RegistryDsCloseUnknown;
    static constexpr const char* errorText = "Corvane::GenTL::dsClose";
};

template <typename Child>
void GenTL::closeChild(void* handle) {
    if (!shared_) return (impl_.*Child::close)(handle);
    Guard guard(lock_);
    Children& byParent = this->*Child::siblingsByParent;
    // The producer names the parent. A producer without the query, or one
    // that fails it, is closed by the registry's own record of where the
    // handle was opened, so a handle it handed out never leaks; a handle in
    // neither is refused.
    const bool queryOffered = impl_.offers(Child::parentQuery);
    std::optional<void*> named;
    if (queryOffered) {
        try {
            named = (impl_.*Child::parentOf)(handle);
        } catch (const gentl_error&) {
        }
    }
    const auto holdsHandle = [handle](const Children::value_type& siblings) {
        return findByHandle(siblings.second, handle) != siblings.second.end();
    };
    const auto parent = named ? byParent.find(*named) : std::find_if(byParent.begin(), byParent.end(), holdsHandle);
    if (parent == byParent.end() || !holdsHandle(*parent)) {
        if (named || !queryOffered) {
            trace<typename Child::Unknown>(logger_, handle);
        } else {
            trace<typename Child::Invalid>(logger_, handle);
        }
        throw gentl_error(GC_ERR_INVALID_HANDLE, Child::errorText);
    }
    auto& siblings = parent->second;
    const auto found = findByHandle(siblings, handle);
    trace<typename Child::Closed>(logger_, handle, found->second.useCount);
    if (found->second.release(handle) != 0) return;
    siblings.erase(found);
    if constexpr (Child::ownChildren != nullptr) (this->*Child::ownChildren).erase(handle);
    (impl_.*Child::close)(handle);
}

void GenTL::devClose(DEV_HANDLE devh) { closeChild<DeviceChild>(devh); }
void GenTL::dsClose(DS_HANDLE dsh) { closeChild<DataStreamChild>(dsh); }

}  // namespace Corvane
