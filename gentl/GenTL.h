// Corvane::GenTL: the one object through which the system reaches the
// producer. It loads and initialises the producer, keeps the shared handle
// registry and offers one operation per producer call; every producer result
// passes through check, so failures arrive as exceptions (gentl/Errors.h).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gentl/Errors.h"
#include "gentl/GenTLImpl.h"
#include "gentl/ProducerApi.h"
#include "gentl/RefCounted.h"
#include "gentl/Trace.h"
#include "platform/Platform.h"

namespace Corvane {

namespace Internal {
class GrabberCallbacks;
}

// The producer file chosen through CORVANE_DEFAULT_GENTL_PRODUCER and the
// path variables; throws client_error.
std::string defaultCtiPath();
// The value of a variable that must hold a producer path; throws client_error.
std::string ctiPathFromEnv(const char* variable);

class GenTL {
public:
    // Loads, binds and initialises the producer at path. With shared true the
    // open and close operations count users per module in the registry.
    GenTL(const std::string& path, bool shared);
    virtual ~GenTL();
    // Closes the producer now (GCCloseLib) and throws its failure; the
    // destructor then only unloads the file. For a teardown that reports.
    void close();
    GenTL(const GenTL&) = delete;
    GenTL& operator=(const GenTL&) = delete;

    // The trace sink through which every trace site of this GenTL's users emits.
    const TraceSink* logger() const { return logger_; }
    bool isShared() const { return shared_; }

    // Handle registry: opens and closes of the four modules.
    TL_HANDLE tlOpen();
    IF_HANDLE tlOpenInterface(TL_HANDLE tlh, const std::string& ifID);
    DEV_HANDLE ifOpenDevice(IF_HANDLE ifh, const std::string& devID, DEVICE_ACCESS_FLAGS flags);
    DS_HANDLE devOpenDataStream(DEV_HANDLE devh, const std::string& dsID);
    void tlClose(TL_HANDLE tlh);
    void ifClose(IF_HANDLE ifh);
    void devClose(DEV_HANDLE devh);
    void dsClose(DS_HANDLE dsh);

    // The operations below, except processEvent and impl, forward to the
    // binding's operation of the same name.

    // Discovery.
    bool tlUpdateInterfaceList(TL_HANDLE tlh, uint64_t timeout) { return impl_.tlUpdateInterfaceList(tlh, timeout); }
    bool ifUpdateDeviceList(IF_HANDLE ifh, uint64_t timeout) { return impl_.ifUpdateDeviceList(ifh, timeout); }
    std::string tlGetInterfaceID(TL_HANDLE tlh, uint32_t index) { return impl_.tlGetInterfaceID(tlh, index); }
    std::string ifGetDeviceID(IF_HANDLE ifh, uint32_t index) { return impl_.ifGetDeviceID(ifh, index); }
    std::string devGetDataStreamID(DEV_HANDLE devh, uint32_t index) { return impl_.devGetDataStreamID(devh, index); }
    PORT_HANDLE devGetPort(DEV_HANDLE devh) { return impl_.devGetPort(devh); }
    IF_HANDLE devGetParentIF(DEV_HANDLE devh) { return impl_.devGetParentIF(devh); }
    DEV_HANDLE dsGetParentDev(DS_HANDLE dsh) { return impl_.dsGetParentDev(dsh); }

    // Buffers. The sequence forms return the number of slots; a failure stops
    // at the failing slot, the slots before it keep their effect.
    size_t dsAllocAndAnnounceBuffer(DS_HANDLE dsh, size_t size, std::span<BUFFER_HANDLE> slots) {
        return impl_.dsAllocAndAnnounceBuffer(dsh, size, slots);
    }
    size_t dsRevokeBuffer(DS_HANDLE dsh, std::span<BUFFER_HANDLE> slots) { return impl_.dsRevokeBuffer(dsh, slots); }
    size_t dsQueueBuffer(DS_HANDLE dsh, std::span<const BUFFER_HANDLE> slots) { return impl_.dsQueueBuffer(dsh, slots); }
    void dsQueueBuffer(DS_HANDLE dsh, BUFFER_HANDLE buffer) { impl_.dsQueueBuffer(dsh, buffer); }
    void dsFlushQueue(DS_HANDLE dsh, ACQ_QUEUE_TYPE operation) { impl_.dsFlushQueue(dsh, operation); }
    void dsStartAcquisition(DS_HANDLE dsh, ACQ_START_FLAGS flags, uint64_t count) {
        impl_.dsStartAcquisition(dsh, flags, count);
    }
    void dsStopAcquisition(DS_HANDLE dsh, ACQ_STOP_FLAGS flags) { impl_.dsStopAcquisition(dsh, flags); }
    // Typed buffer information of 8 bytes: a pointer or an unsigned 64-bit
    // integer. Throws unexpected_data_type / unexpected_data_size.
    template <typename T>
    T dsGetBufferInfo(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command);
    bool dsGetBufferInfoFlag(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
        return impl_.dsGetBufferInfoFlag(dsh, buffer, command);
    }

    // Events.
    EVENT_HANDLE gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
        return impl_.gcRegisterEvent(source, type);
    }
    void eventFlush(EVENT_HANDLE event) { impl_.eventFlush(event); }
    void corvaneEventKill(EVENT_HANDLE event) { impl_.corvaneEventKill(event); }
    // Fills the entries in place; timeout null asks for no wait, and then a
    // producer's time-out answer only means that no data is there yet.
    void corvaneEventsGetData(std::span<S_CORVANE_EVENT_GET_DATA_ENTRY> entries, const uint64_t* timeout) {
        impl_.corvaneEventsGetData(entries, timeout);
    }
    // Turns the delivered bytes of one event into a Record, traces it and hands
    // it to callbacks. Defined in events/ProcessEvent.h.
    template <typename Record>
    void processEvent(Internal::GrabberCallbacks& callbacks, void* module, EVENT_HANDLE event,
                      const void* data, size_t size);

    // Features.
    void genapiSetString(void* module, const std::string& name, const std::string& value) {
        impl_.genapiSetString(module, name, value);
    }
    std::string genapiGetString(void* module, const std::string& query) { return impl_.genapiGetString(module, query); }
    std::vector<std::string> genapiGetStringList(void* module, const std::string& query) {
        return impl_.genapiGetStringList(module, query);
    }
    int64_t genapiGetInteger(void* module, const std::string& name) { return impl_.genapiGetInteger(module, name); }
    void genapiExecuteCommand(void* module, const std::string& name) { impl_.genapiExecuteCommand(module, name); }

    // The binding itself, for the few users that need a raw entry point.
    Internal::GenTLImpl& impl() { return impl_; }

private:
    using Entry = Internal::RefCounted<void*>;
    using Children = std::map<void*, std::map<std::string, Entry>>;

    // devClose and dsClose: the child found under its parent, one use given
    // back, the producer handle closed by its last user (GenTLRegistry.cpp).
    struct DeviceChild;
    struct DataStreamChild;
    template <typename Child>
    void closeChild(void* handle);

    Internal::GenTLImpl impl_;
    bool shared_;
    bool closed_ = false;
    Platform::RecursiveLock lock_;
    Entry tl_;
    std::map<std::string, Entry> interfaces_;
    Children devices_;      // by interface handle, then device ID
    Children dataStreams_;  // by device handle, then data stream ID
    const TraceSink* logger_;
};

template <typename T>
T GenTL::dsGetBufferInfo(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    static_assert(sizeof(T) == 8 && (std::is_pointer_v<T> || std::is_same_v<T, uint64_t>),
                  "buffer information is read as a pointer or an unsigned 64-bit integer");
    T value{};
    impl_.dsGetBufferInfo(dsh, buffer, command, &value);
    return value;
}

}  // namespace Corvane
