// Construction and destruction of GenTL, and the operations that go straight
// to the binding.
#include "gentl/GenTL.h"

#include "gentl/TraceCatalogue.h"

namespace Corvane {

GenTL::GenTL(const std::string& path, bool shared)
    : impl_(path), shared_(shared), tl_{}, logger_(&impl_.trace) {
    trace<Traces::GenTLConstructed>(logger_, path, shared_);
}

GenTL::~GenTL() {
    if (!closed_) {
        try {
            trace<Traces::GenTLDestroyed>(logger_, shared_);
        } catch (...) {
            // Teardown goes on without the trace.
        }
    }
    // The maps forget their entries without closing anything: the handles'
    // owners close their own before this point.
}

void GenTL::close() {
    if (closed_) return;
    closed_ = true;
    try {
        trace<Traces::GenTLDestroyed>(logger_, shared_);
    } catch (...) {
        // Closing goes on without the trace.
    }
    impl_.close();
}

bool GenTL::tlUpdateInterfaceList(TL_HANDLE tlh, uint64_t timeout) { return impl_.tlUpdateInterfaceList(tlh, timeout); }
bool GenTL::ifUpdateDeviceList(IF_HANDLE ifh, uint64_t timeout) { return impl_.ifUpdateDeviceList(ifh, timeout); }
std::string GenTL::tlGetInterfaceID(TL_HANDLE tlh, uint32_t index) { return impl_.tlGetInterfaceID(tlh, index); }
std::string GenTL::ifGetDeviceID(IF_HANDLE ifh, uint32_t index) { return impl_.ifGetDeviceID(ifh, index); }
std::string GenTL::devGetDataStreamID(DEV_HANDLE devh, uint32_t index) { return impl_.devGetDataStreamID(devh, index); }
PORT_HANDLE GenTL::devGetPort(DEV_HANDLE devh) { return impl_.devGetPort(devh); }
IF_HANDLE GenTL::devGetParentIF(DEV_HANDLE devh) { return impl_.devGetParentIF(devh); }
DEV_HANDLE GenTL::dsGetParentDev(DS_HANDLE dsh) { return impl_.dsGetParentDev(dsh); }

size_t GenTL::dsAllocAndAnnounceBuffer(DS_HANDLE dsh, size_t size, std::span<BUFFER_HANDLE> slots) {
    return impl_.dsAllocAndAnnounceBuffer(dsh, size, slots);
}
size_t GenTL::dsRevokeBuffer(DS_HANDLE dsh, std::span<BUFFER_HANDLE> slots) { return impl_.dsRevokeBuffer(dsh, slots); }
size_t GenTL::dsQueueBuffer(DS_HANDLE dsh, std::span<const BUFFER_HANDLE> slots) {
    return impl_.dsQueueBuffer(dsh, slots);
}
void GenTL::dsQueueBuffer(DS_HANDLE dsh, BUFFER_HANDLE buffer) { impl_.dsQueueBuffer(dsh, buffer); }
void GenTL::dsFlushQueue(DS_HANDLE dsh, ACQ_QUEUE_TYPE operation) { impl_.dsFlushQueue(dsh, operation); }
void GenTL::dsStartAcquisition(DS_HANDLE dsh, ACQ_START_FLAGS flags, uint64_t count) {
    impl_.dsStartAcquisition(dsh, flags, count);
}
void GenTL::dsStopAcquisition(DS_HANDLE dsh, ACQ_STOP_FLAGS flags) { impl_.dsStopAcquisition(dsh, flags); }
bool GenTL::dsGetBufferInfoFlag(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
    return impl_.dsGetBufferInfoFlag(dsh, buffer, command);
}
void GenTL::dsGetBufferInfo8(DS_HANDLE dsh, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, void* value) {
    impl_.dsGetBufferInfo(dsh, buffer, command, value);
}

EVENT_HANDLE GenTL::gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
    return impl_.gcRegisterEvent(source, type);
}
void GenTL::eventFlush(EVENT_HANDLE event) { impl_.eventFlush(event); }
void GenTL::corvaneEventKill(EVENT_HANDLE event) { impl_.corvaneEventKill(event); }
void GenTL::corvaneEventsGetData(std::span<S_CORVANE_EVENT_GET_DATA_ENTRY> entries, const uint64_t* timeout) {
    impl_.corvaneEventsGetData(entries, timeout);
}

void GenTL::genapiSetString(void* module, const std::string& name, const std::string& value) {
    impl_.genapiSetString(module, name, value);
}
std::string GenTL::genapiGetString(void* module, const std::string& query) { return impl_.genapiGetString(module, query); }
std::vector<std::string> GenTL::genapiGetStringList(void* module, const std::string& query) {
    return impl_.genapiGetStringList(module, query);
}
int64_t GenTL::genapiGetInteger(void* module, const std::string& name) { return impl_.genapiGetInteger(module, name); }
void GenTL::genapiExecuteCommand(void* module, const std::string& name) { impl_.genapiExecuteCommand(module, name); }

}  // namespace Corvane
