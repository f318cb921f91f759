// One operation per producer call: outputs start at null or 0, every result
// passes through check, outputs become the return value.
#include <algorithm>
#include <string>
#include <vector>

#include "gentl/Errors.h"
#include "gentl/GenTLImpl.h"
#include "gentl/TextAnswers.h"

namespace Corvane::Internal {

namespace {

// First capacity of a string answer; feature-list style queries start with '@'
// and are long.
constexpr size_t shortAnswerCapacity = 128;
constexpr size_t longAnswerCapacity = 16384;

// A success answer must come with the handle it promises; a null one would
// only fail later, with a code that names neither the call nor the cause.
template <typename Handle>
Handle nonNull(Handle handle, const char* call) {
    // The producer reported success, so there is no last error to ask for; the exception is built
    // here directly instead of through check.
    if (handle == nullptr) {
        throw gentl_error(GC_ERR_INVALID_HANDLE, std::string(call) + " answered success but gave a null handle");
    }
    return handle;
}

}  // namespace

TL_HANDLE GenTLImpl::tlOpen() const {
    TL_HANDLE handle = nullptr;
    // check runs before nonNull, here and in the other calls that return a handle: a failed call
    // must surface with the producer's own code, not as a null handle.
    check(TLOpen(&handle));
    return nonNull(handle, "TLOpen");
}

IF_HANDLE GenTLImpl::tlOpenInterface(TL_HANDLE tlh, const std::string& ifID) const {
    IF_HANDLE handle = nullptr;
    check(TLOpenInterface(tlh, ifID.c_str(), &handle));
    return nonNull(handle, "TLOpenInterface");
}

DEV_HANDLE GenTLImpl::ifOpenDevice(IF_HANDLE ifh, const std::string& devID, DEVICE_ACCESS_FLAGS flags) const {
    DEV_HANDLE handle = nullptr;
    check(IFOpenDevice(ifh, devID.c_str(), flags, &handle));
    return nonNull(handle, "IFOpenDevice");
}

DS_HANDLE GenTLImpl::devOpenDataStream(DEV_HANDLE devh, const std::string& dsID) const {
    DS_HANDLE handle = nullptr;
    check(DevOpenDataStream(devh, dsID.c_str(), &handle));
    return nonNull(handle, "DevOpenDataStream");
}

void GenTLImpl::tlClose(TL_HANDLE tlh) const { check(TLClose(tlh)); }
void GenTLImpl::ifClose(IF_HANDLE ifh) const { check(IFClose(ifh)); }
void GenTLImpl::devClose(DEV_HANDLE devh) const { check(DevClose(devh)); }
void GenTLImpl::dsClose(DS_HANDLE dsh) const { check(DSClose(dsh)); }

bool GenTLImpl::tlUpdateInterfaceList(TL_HANDLE tlh, uint64_t timeout) const {
    bool8_t changed = 0;
    // A time-out is thrown like any other failure here; false therefore means that the call
    // succeeded without reporting a change.
    check(TLUpdateInterfaceList(tlh, &changed, timeout));
    return changed != 0;
}

bool GenTLImpl::ifUpdateDeviceList(IF_HANDLE ifh, uint64_t timeout) const {
    bool8_t changed = 0;
    check(IFUpdateDeviceList(ifh, &changed, timeout));
    return changed != 0;
}

std::string GenTLImpl::tlGetInterfaceID(TL_HANDLE tlh, uint32_t index) const {
    // The lambda fixes the handle and the index and leaves buffer and size to queryString, which
    // also gets this object for its result checks.
    return queryString(*this, shortAnswerCapacity,
                       [&](char* buffer, size_t* size) { return TLGetInterfaceID(tlh, index, buffer, size); });
}

std::string GenTLImpl::ifGetDeviceID(IF_HANDLE ifh, uint32_t index) const {
    return queryString(*this, shortAnswerCapacity,
                       [&](char* buffer, size_t* size) { return IFGetDeviceID(ifh, index, buffer, size); });
}

std::string GenTLImpl::devGetDataStreamID(DEV_HANDLE devh, uint32_t index) const {
    return queryString(*this, shortAnswerCapacity,
                       [&](char* buffer, size_t* size) { return DevGetDataStreamID(devh, index, buffer, size); });
}

PORT_HANDLE GenTLImpl::devGetPort(DEV_HANDLE devh) const {
    PORT_HANDLE port = nullptr;
    check(DevGetPort(devh, &port));
    return nonNull(port, "DevGetPort");
}

// The parent comes from the producer, not from GenTL's registry, so asking for it adds no use that
// a later ifClose would have to give back.
IF_HANDLE GenTLImpl::devGetParentIF(DEV_HANDLE devh) const {
    IF_HANDLE parent = nullptr;
    check(DevGetParentIF(devh, &parent));
    return nonNull(parent, "DevGetParentIF");
}

DEV_HANDLE GenTLImpl::dsGetParentDev(DS_HANDLE dsh) const {
    DEV_HANDLE parent = nullptr;
    check(DSGetParentDev(dsh, &parent));
    return nonNull(parent, "DSGetParentDev");
}

size_t GenTLImpl::dsAllocAndAnnounceBuffer(DS_HANDLE dsh, size_t size, std::span<BUFFER_HANDLE> slots) const {
    for (BUFFER_HANDLE& slot : slots) {
        BUFFER_HANDLE buffer = nullptr;
        // If the third of four calls fails, the exception replaces the return value: the first two
        // slots hold announced buffers, the last two keep what they held. Slots that were null
        // beforehand let the caller tell them apart and hand the whole span to dsRevokeBuffer.
        check(DSAllocAndAnnounceBuffer(dsh, size, nullptr, &buffer));
        slot = nonNull(buffer, "DSAllocAndAnnounceBuffer");  // only after success: a failing slot stays untouched
    }
    return slots.size();
}

size_t GenTLImpl::dsRevokeBuffer(DS_HANDLE dsh, std::span<BUFFER_HANDLE> slots) const {
    for (BUFFER_HANDLE& slot : slots) {
        // Null slots are skipped and revoked ones become null, so a call that failed halfway can
        // be repeated. With A, B, C and a failure at B the slots read null, B, C; the next call
        // starts at B and does not revoke A twice.
        if (slot == nullptr) continue;
        check(DSRevokeBuffer(dsh, slot, nullptr, nullptr));
        slot = nullptr;
    }
    // Counts the skipped null slots too: it is the length of the span, not the number of buffers
    // revoked.
    return slots.size();
}

size_t GenTLImpl::dsQueueBuffer(DS_HANDLE dsh, std::span<const BUFFER_HANDLE> slots) const {
    for (BUFFER_HANDLE slot : slots) {
        // Unlike dsRevokeBuffer, this leaves no mark in the slots: after a failure the earlier
        // buffers are already queued, and a second call with the same span would queue them again.
        if (slot != nullptr) check(DSQueueBuffer(dsh, slot));
    }
    return slots.size();
}

// Passes the handle on as it is; the skipping of null belongs to the span form only.
void GenTLImpl::dsQueueBuffer(DS_HANDLE dsh, BUFFER_HANDLE buffer) const { check(DSQueueBuffer(dsh, buffer)); }

void GenTLImpl::dsFlushQueue(DS_HANDLE dsh, ACQ_QUEUE_TYPE operation) const { check(DSFlushQueue(dsh, operation)); }

void GenTLImpl::dsStartAcquisition(DS_HANDLE dsh, ACQ_START_FLAGS flags, uint64_t count) const {
    check(DSStartAcquisition(dsh, flags, count));
}

void GenTLImpl::dsStopAcquisition(DS_HANDLE dsh, ACQ_STOP_FLAGS flags) const {
    check(DSStopAcquisition(dsh, flags));
}

void GenTLImpl::dsGetBufferInfo(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, void* value) const {
    unsigned char bytes[8] = {};
    // Goes in as the capacity and comes back as the size the producer reports, which the check
    // after the call relies on.
    size_t size = sizeof bytes;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    check(DSGetBufferInfo(dsh, buffer, command, &type, bytes, &size));
    // Numbers, pointers, bools and sizes pass; texts, lists, buffers and
    // custom types cannot be read as 8 bytes.
    if (type < INFO_DATATYPE_INT16 || (type > INFO_DATATYPE_SIZET && type != INFO_DATATYPE_PTRDIFF))
        throw unexpected_data_type(type);
    // The type test alone lets shorter values through: a 4-byte integer stops here with expected
    // 8, actual 4. Nothing has been written to value yet, so a caller's variable changes only on
    // full success, and it must have room for all 8 bytes.
    if (size != sizeof bytes) throw unexpected_data_size(sizeof bytes, size);
    std::copy(std::begin(bytes), std::end(bytes), static_cast<unsigned char*>(value));
}

bool GenTLImpl::dsGetBufferInfoFlag(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) const {
    // Eight bytes are offered although one is expected, so that a producer answering with a wider
    // type can be reported by its type or size.
    unsigned char bytes[8] = {};
    size_t size = sizeof bytes;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    check(DSGetBufferInfo(dsh, buffer, command, &type, bytes, &size));
    // The type is tested before the size, so an 8-byte integer is reported as an unexpected type,
    // not as a wrong size.
    if (type != INFO_DATATYPE_BOOL8) throw unexpected_data_type(type);
    if (size != 1) throw unexpected_data_size(1, size);
    return bytes[0] != 0;
}

EVENT_HANDLE GenTLImpl::gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) const {
    EVENT_HANDLE event = nullptr;
    check(GCRegisterEvent(source, type, &event));
    return nonNull(event, "GCRegisterEvent");
}

void GenTLImpl::eventFlush(EVENT_HANDLE event) const { check(EventFlush(event)); }

void GenTLImpl::corvaneEventKill(EVENT_HANDLE event) const { check(CorvaneEventKill(event)); }

void GenTLImpl::corvaneEventsGetData(std::span<S_CORVANE_EVENT_GET_DATA_ENTRY> entries,
                                     const uint64_t* timeout) const {
    // The result is kept instead of going straight into check, which would turn a time-out into an
    // exception even when no wait was asked for.
    const GC_ERROR result = CorvaneEventsGetData(entries.data(), entries.size(), timeout);
    // Without a wait a producer may answer "no data yet" with a time-out: no
    // entry received anything, and the waiting call follows. The call's own
    // result decides, not what the producer's last error says afterwards.
    if (timeout == nullptr && result == GC_ERR_TIMEOUT) return;
    // With a timeout given, a time-out does arrive here and is thrown as gentl_error; a waiting
    // caller has to catch it and look at its code.
    check(result);
}

void GenTLImpl::genapiSetString(void* module, const std::string& name, const std::string& value) const {
    // A refusal with GC_ERR_GENAPI leaves check as a genapi_error carrying the producer's
    // arguments, provided its error block can be fetched; otherwise as a plain gentl_error.
    check(GenapiSetString(module, name.c_str(), value.c_str()));
}

std::string GenTLImpl::genapiGetString(void* module, const std::string& query) const {
    // The test for empty comes first because front() on an empty string is undefined. A query
    // starting with '@' gets 16384 bytes, any other, the empty one included, 128.
    const size_t capacity = !query.empty() && query.front() == '@' ? longAnswerCapacity : shortAnswerCapacity;
    return queryString(*this, capacity,
                       [&](char* buffer, size_t* size) { return GenapiGetString(module, query.c_str(), buffer, size); });
}

std::vector<std::string> GenTLImpl::genapiGetStringList(void* module, const std::string& query) const {
    // The list travels as one string answer, so the choice of capacity by '@' applies here as
    // well.
    return splitLines(genapiGetString(module, query));
}

int64_t GenTLImpl::genapiGetInteger(void* module, const std::string& name) const {
    int64_t value = 0;
    // The initial 0 is never returned for a failed call, since check throws first.
    check(GenapiGetInteger(module, name.c_str(), &value));
    return value;
}

void GenTLImpl::genapiExecuteCommand(void* module, const std::string& name) const {
    check(GenapiExecuteCommand(module, name.c_str()));
}

}  // namespace Corvane::Internal
