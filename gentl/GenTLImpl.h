// Producer initialisation, error translation and the trace entry, on top of
// the bound entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gentl/GenTLRaw.h"
#include "gentl/Trace.h"

namespace Corvane::Internal {

class GenTLImpl : public GenTLRaw {
public:
    explicit GenTLImpl(const std::string& path);  // binds, then GCInitLib through check
    ~GenTLImpl() override;                        // GCCloseLib unless close ran, result ignored

    // Closes the producer now, through check, so that a failing GCCloseLib
    // can be reported; the destructor then only unloads the file. Once only.
    void close();

    // Returns for 0; otherwise throws gentl_error (or genapi_error for -10100)
    // with the producer's own code and text.
    void check(GC_ERROR result) const;
    // True for GC_ERR_BUFFER_TOO_SMALL; any other non-zero result throws.
    bool isBufferTooSmall(GC_ERROR result) const;

    // One operation per producer call, each result through check. GenTL
    // forwards to these; with a registry it calls the open and close ones
    // only when a module really opens or closes.
    TL_HANDLE tlOpen() const;
    IF_HANDLE tlOpenInterface(TL_HANDLE tlh, const std::string& ifID) const;
    DEV_HANDLE ifOpenDevice(IF_HANDLE ifh, const std::string& devID, DEVICE_ACCESS_FLAGS flags) const;
    DS_HANDLE devOpenDataStream(DEV_HANDLE devh, const std::string& dsID) const;
    void tlClose(TL_HANDLE tlh) const;
    void ifClose(IF_HANDLE ifh) const;
    void devClose(DEV_HANDLE devh) const;
    void dsClose(DS_HANDLE dsh) const;

    bool tlUpdateInterfaceList(TL_HANDLE tlh, uint64_t timeout) const;
    bool ifUpdateDeviceList(IF_HANDLE ifh, uint64_t timeout) const;
    std::string tlGetInterfaceID(TL_HANDLE tlh, uint32_t index) const;
    std::string ifGetDeviceID(IF_HANDLE ifh, uint32_t index) const;
    std::string devGetDataStreamID(DEV_HANDLE devh, uint32_t index) const;
    PORT_HANDLE devGetPort(DEV_HANDLE devh) const;
    IF_HANDLE devGetParentIF(DEV_HANDLE devh) const;
    DEV_HANDLE dsGetParentDev(DS_HANDLE dsh) const;

    size_t dsAllocAndAnnounceBuffer(DS_HANDLE dsh, size_t size, std::span<BUFFER_HANDLE> slots) const;
    size_t dsRevokeBuffer(DS_HANDLE dsh, std::span<BUFFER_HANDLE> slots) const;
    size_t dsQueueBuffer(DS_HANDLE dsh, std::span<const BUFFER_HANDLE> slots) const;
    void dsQueueBuffer(DS_HANDLE dsh, BUFFER_HANDLE buffer) const;
    void dsFlushQueue(DS_HANDLE dsh, ACQ_QUEUE_TYPE operation) const;
    void dsStartAcquisition(DS_HANDLE dsh, ACQ_START_FLAGS flags, uint64_t count) const;
    void dsStopAcquisition(DS_HANDLE dsh, ACQ_STOP_FLAGS flags) const;
    // Eight bytes of buffer information into `value`, after the type and
    // size checks (unexpected_data_type, unexpected_data_size).
    void dsGetBufferInfo(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, void* value) const;
    // A one-byte flag of buffer information (BUFFER_INFO_IS_INCOMPLETE, say).
    bool dsGetBufferInfoFlag(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) const;

    EVENT_HANDLE gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) const;
    void eventFlush(EVENT_HANDLE event) const;
    void corvaneEventKill(EVENT_HANDLE event) const;
    // Without a wait (timeout null), a time-out result means no data yet and
    // returns normally.
    void corvaneEventsGetData(std::span<S_CORVANE_EVENT_GET_DATA_ENTRY> entries, const uint64_t* timeout) const;

    void genapiSetString(void* module, const std::string& name, const std::string& value) const;
    std::string genapiGetString(void* module, const std::string& query) const;
    std::vector<std::string> genapiGetStringList(void* module, const std::string& query) const;
    int64_t genapiGetInteger(void* module, const std::string& name) const;
    void genapiExecuteCommand(void* module, const std::string& name) const;

    TraceSink trace = nullptr;

private:
    // Throws the genapi_error described by the producer's GenApi error block;
    // returns when the block cannot be fetched.
    void throwGenapiError() const;

    bool closed_ = false;
};

}  // namespace Corvane::Internal
