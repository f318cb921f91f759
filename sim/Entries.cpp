// The simulated producer's implementation of the entry points that
// producer-common/Exports.cpp exports, plus its own SimCti_Control. The
// module is built a second time without ImageRelease, a name consumers may
// do without (PRODUCER_WITHOUT_IMAGE_RELEASE leaves it out of the table).
#include "platform/CallingConvention.h"
#include "platform/Export.h"
#include "producer-common/Entries.h"
#include "sim/Call.h"
#include "sim/Control.h"
#include "sim/Producer.h"
#include "sim/Services.h"

using SimCti::producer;

namespace {

// Answers for entries without an implementation. begin() comes first, so delays and failures can
// still be injected: after "fail ImageGet 1 0" the next ImageGet returns success, and the one
// after it GC_ERR_NOT_IMPLEMENTED again. The refusal passes through fail(), so it is logged and
// leaves a text for GCGetLastError.
GC_ERROR notImplemented(const char* entry) {
    SimCti::Call call(entry);
    if (auto injected = call.begin()) return *injected;
    return call.fail(GC_ERR_NOT_IMPLEMENTED, std::string(entry) + " is not implemented by this producer");
}

}  // namespace

// extern "C" keeps the exported name unmangled, so that a test can look it up by name. It stands
// outside ProducerEntries and makes no Call, so a control command adds no line of its own to the
// call log here.
extern "C" VANTIX_PRODUCER_EXPORT int32_t SimCti_Control(const char* command, char* answer, size_t* size) {
    return SimCti::control(command, answer, size);
}

namespace ProducerEntries {

// The forwarding functions in this namespace pass their arguments on unchanged and check nothing,
// so a null pointer or a stale handle reaches the producer method as it came. In the info calls
// GenTL uses size both ways: the room in buffer going in, the bytes needed or written coming out.
GC_ERROR GCGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().gcGetInfo(command, type, buffer, size);
}
// Goes to the shared error state instead of producer(). It reads what setLastError() stored, for
// instance through Call::fail() or an injected failure.
GC_ERROR GCGetLastError(GC_ERROR* code, char* text, size_t* size) { return SimCti::getLastError(code, text, size); }
GC_ERROR GCInitLib() { return producer().initLib(); }
GC_ERROR GCCloseLib() { return producer().closeLib(); }

GC_ERROR GCRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* event) {
    return producer().gcRegisterEvent(source, type, event);
}
// Takes the source and type of the registration, not the event handle that came from it.
GC_ERROR GCUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
    return producer().gcUnregisterEvent(source, type);
}
GC_ERROR EventGetData(EVENT_HANDLE event, void* buffer, size_t* size, uint64_t timeout) {
    return producer().eventGetData(event, buffer, size, timeout);
}
// timeout is a pointer here, where EventGetData has a plain value, so it can be null; count is the
// number of elements in entries.
GC_ERROR CorvaneEventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries, size_t count, const uint64_t* timeout) {
    return producer().eventsGetData(entries, count, timeout);
}
GC_ERROR EventFlush(EVENT_HANDLE event) { return producer().eventFlush(event); }
// Both kill entries share one method. The name passed along tells it which of them was called.
GC_ERROR EventKill(EVENT_HANDLE event) { return producer().eventKill(event, "EventKill"); }
GC_ERROR CorvaneEventKill(EVENT_HANDLE event) { return producer().eventKill(event, "CorvaneEventKill"); }

GC_ERROR TLOpen(TL_HANDLE* tl) { return producer().tlOpen(tl); }
GC_ERROR TLClose(TL_HANDLE tl) { return producer().tlClose(tl); }
GC_ERROR TLGetInfo(TL_HANDLE tl, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().tlGetInfo(tl, command, type, buffer, size);
}
GC_ERROR TLGetNumInterfaces(TL_HANDLE tl, uint32_t* count) { return producer().tlGetNumInterfaces(tl, count); }
// index runs from 0 to one below the count of TLGetNumInterfaces. The ID it yields is what
// TLOpenInterface and TLGetInterfaceInfo expect, as neither takes an index.
GC_ERROR TLGetInterfaceID(TL_HANDLE tl, uint32_t index, char* id, size_t* size) {
    return producer().tlGetInterfaceId(tl, index, id, size);
}
// Describes an interface by its ID through the system handle, so no IF_HANDLE is needed; IFGetInfo
// is the counterpart for an open one.
GC_ERROR TLGetInterfaceInfo(TL_HANDLE tl, const char* id, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                            size_t* size) {
    return producer().tlGetInterfaceInfo(tl, id, command, type, buffer, size);
}
GC_ERROR TLOpenInterface(TL_HANDLE tl, const char* id, IF_HANDLE* iface) {
    return producer().tlOpenInterface(tl, id, iface);
}
// In GenTL the count and the IDs refer to the list as of the last update, so a consumer calls this
// before TLGetNumInterfaces. IFUpdateDeviceList plays the same part for devices.
GC_ERROR TLUpdateInterfaceList(TL_HANDLE tl, bool8_t* changed, uint64_t timeout) {
    return producer().tlUpdateInterfaceList(tl, changed, timeout);
}

GC_ERROR IFClose(IF_HANDLE iface) { return producer().ifClose(iface); }
GC_ERROR IFGetInfo(IF_HANDLE iface, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().ifGetInfo(iface, command, type, buffer, size);
}
GC_ERROR IFGetNumDevices(IF_HANDLE iface, uint32_t* count) { return producer().ifGetNumDevices(iface, count); }
GC_ERROR IFGetDeviceID(IF_HANDLE iface, uint32_t index, char* id, size_t* size) {
    return producer().ifGetDeviceId(iface, index, id, size);
}
GC_ERROR IFUpdateDeviceList(IF_HANDLE iface, bool8_t* changed, uint64_t timeout) {
    return producer().ifUpdateDeviceList(iface, changed, timeout);
}
GC_ERROR IFGetDeviceInfo(IF_HANDLE iface, const char* id, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                         size_t* size) {
    return producer().ifGetDeviceInfo(iface, id, command, type, buffer, size);
}
GC_ERROR IFOpenDevice(IF_HANDLE iface, const char* id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* device) {
    return producer().ifOpenDevice(iface, id, flags, device);
}

GC_ERROR DevGetPort(DEV_HANDLE device, PORT_HANDLE* port) { return producer().devGetPort(device, port); }
GC_ERROR DevGetNumDataStreams(DEV_HANDLE device, uint32_t* count) {
    return producer().devGetNumDataStreams(device, count);
}
GC_ERROR DevGetDataStreamID(DEV_HANDLE device, uint32_t index, char* id, size_t* size) {
    return producer().devGetDataStreamId(device, index, id, size);
}
GC_ERROR DevOpenDataStream(DEV_HANDLE device, const char* id, DS_HANDLE* stream) {
    return producer().devOpenDataStream(device, id, stream);
}
GC_ERROR DevGetInfo(DEV_HANDLE device, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().devGetInfo(device, command, type, buffer, size);
}
GC_ERROR DevClose(DEV_HANDLE device) { return producer().devClose(device); }

// The producer supplies the memory here; with DSAnnounceBuffer the consumer does. userPointer is
// the consumer's own value, which BUFFER_INFO_USER_PTR asks for later.
GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE stream, size_t size, void* userPointer, BUFFER_HANDLE* buffer) {
    return producer().dsAllocAndAnnounceBuffer(stream, size, userPointer, buffer);
}
GC_ERROR DSFlushQueue(DS_HANDLE stream, ACQ_QUEUE_TYPE operation) { return producer().dsFlushQueue(stream, operation); }
GC_ERROR DSStartAcquisition(DS_HANDLE stream, ACQ_START_FLAGS flags, uint64_t count) {
    return producer().dsStartAcquisition(stream, flags, count);
}
GC_ERROR DSStopAcquisition(DS_HANDLE stream, ACQ_STOP_FLAGS flags) {
    return producer().dsStopAcquisition(stream, flags);
}
GC_ERROR DSGetInfo(DS_HANDLE stream, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().dsGetInfo(stream, command, type, buffer, size);
}
GC_ERROR DSGetBufferID(DS_HANDLE stream, uint32_t index, BUFFER_HANDLE* buffer) {
    return producer().dsGetBufferId(stream, index, buffer);
}
GC_ERROR DSClose(DS_HANDLE stream) { return producer().dsClose(stream); }
// memory and userPointer are outputs. By GenTL, memory the consumer announced is its own to free
// after this call and must stay valid until then.
GC_ERROR DSRevokeBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer, void** memory, void** userPointer) {
    return producer().dsRevokeBuffer(stream, buffer, memory, userPointer);
}
GC_ERROR DSQueueBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer) { return producer().dsQueueBuffer(stream, buffer); }
// How much is answered depends on the form in BufferInfoForm.h. With Minimal, refusalOf() lets
// BUFFER_INFO_BASE through but gives GC_ERR_NOT_AVAILABLE for the filled size.
GC_ERROR DSGetBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type,
                         void* value, size_t* size) {
    return producer().dsGetBufferInfo(stream, buffer, command, type, value, size);
}

GC_ERROR IFGetParentTL(IF_HANDLE iface, TL_HANDLE* tl) { return producer().ifGetParentTl(iface, tl); }
GC_ERROR DevGetParentIF(DEV_HANDLE device, IF_HANDLE* iface) { return producer().devGetParentIf(device, iface); }
GC_ERROR DSGetParentDev(DS_HANDLE stream, DEV_HANDLE* device) { return producer().dsGetParentDev(stream, device); }

// Returns int32_t because the answer can be the reference of a registered text, not just an error
// code. The call bypasses producer(), so nothing here asks whether GCInitLib has run.
int32_t GrabberTrace(char level, uint64_t formatId, const char* text, const void* data) {
    return SimCti::loggedTrace(level, formatId, text, data);
}

GC_ERROR GenapiSetString(void* module, const char* name, const char* value) {
    return producer().genapiSetString(module, name, value);
}
GC_ERROR GenapiGetString(void* module, const char* query, char* buffer, size_t* size) {
    return producer().genapiGetString(module, query, buffer, size);
}
GC_ERROR GenapiGetInteger(void* module, const char* name, int64_t* value) {
    return producer().genapiGetInteger(module, name, value);
}
GC_ERROR GenapiExecuteCommand(void* module, const char* name) { return producer().genapiExecuteCommand(module, name); }
// Reads the block stored by setGenapiError(), which Call::genapiFail() fills. An injected failure
// of a Genapi entry fills both this block and the text for GCGetLastError.
GC_ERROR GenapiGetLastError(void* block, size_t* size) { return SimCti::getGenapiError(block, size); }

GC_ERROR GCGetNumPortURLs(PORT_HANDLE port, uint32_t* count) { return producer().gcGetNumPortUrls(port, count); }
// index lies below the count from GCGetNumPortURLs; GCGetPortURL takes none and so can name only
// one URL.
GC_ERROR GCGetPortURLInfo(PORT_HANDLE port, uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                          size_t* size) {
    return producer().gcGetPortUrlInfo(port, index, command, type, buffer, size);
}
GC_ERROR GCGetPortURL(PORT_HANDLE port, char* url, size_t* size) { return producer().gcGetPortUrl(port, url, size); }
GC_ERROR GCGetPortInfo(PORT_HANDLE port, PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().gcGetPortInfo(port, command, type, buffer, size);
}
GC_ERROR GCReadPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size) {
    return producer().gcReadPort(port, address, buffer, size);
}
GC_ERROR GCWritePort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size) {
    return producer().gcWritePort(port, address, buffer, size);
}
GC_ERROR EventGetInfo(EVENT_HANDLE event, EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().eventGetInfo(event, command, type, buffer, size);
}
// data and dataSize are a block that EventGetData delivered for the same event; command picks one
// value out of it.
GC_ERROR EventGetDataInfo(EVENT_HANDLE event, const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command,
                          INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().eventGetDataInfo(event, data, dataSize, command, type, buffer, size);
}
GC_ERROR DSAnnounceBuffer(DS_HANDLE stream, void* memory, size_t size, void* userPointer, BUFFER_HANDLE* buffer) {
    return producer().dsAnnounceBuffer(stream, memory, size, userPointer, buffer);
}
GC_ERROR DSGetNumBufferParts(DS_HANDLE stream, BUFFER_HANDLE buffer, uint32_t* count) {
    return producer().dsGetNumBufferParts(stream, buffer, count);
}
// part counts from 0 up to one below the number DSGetNumBufferParts gives for the same buffer.
GC_ERROR DSGetBufferPartInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, uint32_t part, BUFFER_PART_INFO_CMD command,
                             INFO_DATATYPE* type, void* value, size_t* size) {
    return producer().dsGetBufferPartInfo(stream, buffer, part, command, type, value, size);
}

// From here on the parameters are unnamed because nothing reads them, and outputs stay as the
// caller left them. The string must equal the entry's name, since faults are matched and log lines
// written by it.
GC_ERROR CorvaneDSAnnounceBusBuffer(DS_HANDLE, uint64_t, size_t, void*, BUFFER_HANDLE*) {
    return notImplemented("CorvaneDSAnnounceBusBuffer");
}
GC_ERROR GCReadPortStacked(PORT_HANDLE, PORT_REGISTER_STACK_ENTRY*, size_t*) {
    return notImplemented("GCReadPortStacked");
}
GC_ERROR GCWritePortStacked(PORT_HANDLE, PORT_REGISTER_STACK_ENTRY*, size_t*) {
    return notImplemented("GCWritePortStacked");
}
GC_ERROR DSGetBufferChunkData(DS_HANDLE, BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*) {
    return notImplemented("DSGetBufferChunkData");
}
// The text does not reach the trace store, unlike that of GrabberTrace.
GC_ERROR TraceOutputString(const char*) { return notImplemented("TraceOutputString"); }
GC_ERROR TraceOutputStringEx(char, const char*) { return notImplemented("TraceOutputStringEx"); }
// notImplemented() uses fail(), not genapiFail(), so the reason is found through GCGetLastError;
// an injected failure fills the Genapi block as well.
GC_ERROR GenapiSetInteger(void*, const char*, int64_t) { return notImplemented("GenapiSetInteger"); }
GC_ERROR GenapiSetFloat(void*, const char*, double) { return notImplemented("GenapiSetFloat"); }
GC_ERROR GenapiGetFloat(void*, const char*, double*) { return notImplemented("GenapiGetFloat"); }
// The callback is not stored, so it is never called.
GC_ERROR GenapiAttachEvent(void*, const char*, GenapiFeatureCallback, void*) {
    return notImplemented("GenapiAttachEvent");
}
GC_ERROR GenapiRunScript(void*, const char*) { return notImplemented("GenapiRunScript"); }
GC_ERROR GenapiInterruptScript(void*) { return notImplemented("GenapiInterruptScript"); }
GC_ERROR ImageConvert(const void*, size_t, uint64_t, void*, size_t*, uint64_t, size_t, size_t) {
    return notImplemented("ImageConvert");
}
GC_ERROR ImageGetPixelFormatValue(const char*, uint64_t*) { return notImplemented("ImageGetPixelFormatValue"); }
GC_ERROR ImageGetPixelFormat(uint64_t, char*, size_t*) { return notImplemented("ImageGetPixelFormat"); }
GC_ERROR ImageGetBytesPerPixel(uint64_t, size_t*) { return notImplemented("ImageGetBytesPerPixel"); }
GC_ERROR ImageGetBitsPerPixel(uint64_t, size_t*) { return notImplemented("ImageGetBitsPerPixel"); }
GC_ERROR ImageSaveToDisk(const void*, size_t, size_t, uint64_t, const char*) {
    return notImplemented("ImageSaveToDisk");
}
GC_ERROR ImageGet(DS_HANDLE, BUFFER_HANDLE, void**) { return notImplemented("ImageGet"); }
// No condition surrounds this definition, so it is compiled in both builds; the switch acts on the
// table. ImageGet hands out no image, so there is nothing to free.
GC_ERROR ImageRelease(void*) { return notImplemented("ImageRelease"); }

}  // namespace ProducerEntries
