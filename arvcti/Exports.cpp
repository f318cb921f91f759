// The producer's exported entry points: the 82 names a consumer binds.
#include "arvcti/Answers.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"
#include "gentl/ProducerApi.h"
#include "platform/CallingConvention.h"
#include "platform/Export.h"
#include "sim/LastError.h"

using ArvCti::producer;

// Gives the producer its C interface: exported functions that a consumer binds by name and that
// pass arguments and result codes through unchanged. extern "C" keeps the names unmangled. Calls
// on handles go to producer(), traces to traces(), and last errors come from SimCti. This macro
// covers the functions without support: #name turns the name into text that joins the neighbouring
// literals at compile time, so reason must be a string literal. For ImageGet the text becomes
// "ImageGet is not implemented by arvcti: image helpers are not offered".
#define ARVCTI_NOT_IMPLEMENTED(name, reason)                                                        \
    extern "C" VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL name() {                                  \
        return ArvCti::fail(GC_ERR_NOT_IMPLEMENTED, #name " is not implemented by arvcti: " reason); \
    }

extern "C" {

VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetInfo(TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                                                     size_t* size) {
    return producer().gcGetInfo(command, type, buffer, size);
}
// Answered by SimCti, not by producer(), so asking for an error does not run producer code that
// could fail in turn.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetLastError(GC_ERROR* code, char* text, size_t* size) {
    return SimCti::getLastError(code, text, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCInitLib() { return producer().initLib(); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCCloseLib() { return producer().closeLib(); }
// size goes by pointer because it works both ways in GenTL: bytes wanted on entry, bytes read on
// return.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCReadPort(PORT_HANDLE port, uint64_t address, void* buffer,
                                                      size_t* size) {
    return producer().gcReadPort(port, address, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCWritePort(PORT_HANDLE port, uint64_t address, const void* buffer,
                                                       size_t* size) {
    return producer().gcWritePort(port, address, buffer, size);
}

// One handle type stands for any event source, so the producer tells them apart by lookup. A data
// stream can register EVENT_NEW_BUFFER, an open device gets GC_ERR_NOT_IMPLEMENTED and an unknown
// handle GC_ERR_INVALID_HANDLE.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type,
                                                           EVENT_HANDLE* event) {
    return producer().gcRegisterEvent(source, type, event);
}
// Destroying the event wakes the waits on it, so a thread blocked in EventGetData returns
// GC_ERR_ABORT instead of waiting on.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
    return producer().gcUnregisterEvent(source, type);
}
// A null buffer asks for the size, 16 bytes for a new buffer. With too small a buffer the call
// fails with GC_ERR_BUFFER_TOO_SMALL, writes 16 to *size and leaves the queue as it was.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetData(EVENT_HANDLE event, void* buffer, size_t* size,
                                                        uint64_t timeout) {
    return producer().eventGetData(event, buffer, size, timeout);
}
// Waits on several events at once and returns as soon as at least one entry has data; received is
// then 1 in the filled entries and 0 in the others. A null timeout makes it a poll that succeeds
// even when empty, and GENTL_INFINITE waits without limit.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL CorvaneEventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries,
                                                                size_t count, const uint64_t* timeout) {
    return producer().eventsGetData(entries, count, timeout);
}
// Drops undelivered data and returns its Output buffers to Announced. Waits go on, as the kill
// count does not change.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventFlush(EVENT_HANDLE event) { return producer().eventFlush(event); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventKill(EVENT_HANDLE event) { return producer().eventKill(event); }
// Has the same effect as EventKill. Killing an event nobody waits on succeeds and leaves later
// waits alone.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL CorvaneEventKill(EVENT_HANDLE event) {
    return producer().eventKill(event);
}

VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLOpen(TL_HANDLE* tl) { return producer().tlOpen(tl); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLClose(TL_HANDLE tl) { return producer().tlClose(tl); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInfo(TL_HANDLE tl, TL_INFO_CMD command, INFO_DATATYPE* type,
                                                     void* buffer, size_t* size) {
    return producer().tlGetInfo(tl, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetNumInterfaces(TL_HANDLE tl, uint32_t* count) {
    return producer().tlGetNumInterfaces(tl, count);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInterfaceID(TL_HANDLE tl, uint32_t index, char* id, size_t* size) {
    return producer().tlGetInterfaceId(tl, index, id, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInterfaceInfo(TL_HANDLE tl, const char* id,
                                                              INTERFACE_INFO_CMD command, INFO_DATATYPE* type,
                                                              void* buffer, size_t* size) {
    return producer().tlGetInterfaceInfo(tl, id, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLOpenInterface(TL_HANDLE tl, const char* id, IF_HANDLE* iface) {
    return producer().tlOpenInterface(tl, id, iface);
}
// Discovery time-outs are Aravis's own; the GenTL one is not used.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLUpdateInterfaceList(TL_HANDLE tl, bool8_t* changed, uint64_t) {
    return producer().tlUpdateInterfaceList(tl, changed);
}

VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFClose(IF_HANDLE iface) { return producer().ifClose(iface); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetInfo(IF_HANDLE iface, INTERFACE_INFO_CMD command,
                                                     INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().ifGetInfo(iface, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetNumDevices(IF_HANDLE iface, uint32_t* count) {
    return producer().ifGetNumDevices(iface, count);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetDeviceID(IF_HANDLE iface, uint32_t index, char* id, size_t* size) {
    return producer().ifGetDeviceId(iface, index, id, size);
}
// As with the interface list, the time-out is accepted to keep the GenTL signature and then
// ignored.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFUpdateDeviceList(IF_HANDLE iface, bool8_t* changed, uint64_t) {
    return producer().ifUpdateDeviceList(iface, changed);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetDeviceInfo(IF_HANDLE iface, const char* id, DEVICE_INFO_CMD command,
                                                           INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().ifGetDeviceInfo(iface, id, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFOpenDevice(IF_HANDLE iface, const char* id, DEVICE_ACCESS_FLAGS flags,
                                                        DEV_HANDLE* device) {
    return producer().ifOpenDevice(iface, id, flags, device);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetParentTL(IF_HANDLE iface, TL_HANDLE* tl) {
    return producer().ifGetParentTl(iface, tl);
}

// Yields a pointer into the open device, valid until DevClose; there is nothing to close or free
// separately.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetPort(DEV_HANDLE device, PORT_HANDLE* port) {
    return producer().devGetPort(device, port);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetNumDataStreams(DEV_HANDLE device, uint32_t* count) {
    return producer().devGetNumDataStreams(device, count);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetDataStreamID(DEV_HANDLE device, uint32_t index, char* id,
                                                              size_t* size) {
    return producer().devGetDataStreamId(device, index, id, size);
}
// The id must equal the text from DevGetDataStreamID, Stream0; null or other text gets
// GC_ERR_INVALID_ID. While the stream is open, a second attempt gets GC_ERR_RESOURCE_IN_USE.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevOpenDataStream(DEV_HANDLE device, const char* id, DS_HANDLE* stream) {
    return producer().devOpenDataStream(device, id, stream);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetInfo(DEV_HANDLE device, DEVICE_INFO_CMD command, INFO_DATATYPE* type,
                                                      void* buffer, size_t* size) {
    return producer().devGetInfo(device, command, type, buffer, size);
}
// Tears down in order: open streams with their events and buffers, the device's port, then the
// camera. A second DevClose on the same handle gets GC_ERR_INVALID_HANDLE.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevClose(DEV_HANDLE device) { return producer().devClose(device); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetParentIF(DEV_HANDLE device, IF_HANDLE* iface) {
    return producer().devGetParentIf(device, iface);
}

// The memory belongs to the consumer and must stay valid until the buffer is revoked or the stream
// closed. userPointer comes back with the filled buffer, in the second 8 bytes of the event data.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSAnnounceBuffer(DS_HANDLE stream, void* memory, size_t size,
                                                            void* userPointer, BUFFER_HANDLE* buffer) {
    return producer().dsAnnounceBuffer(stream, memory, size, userPointer, buffer);
}
// Memory allocated this way is the producer's to free, so pointers into it are dead after DSClose.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSAllocAndAnnounceBuffer(DS_HANDLE stream, size_t size, void* userPointer,
                                                                    BUFFER_HANDLE* buffer) {
    return producer().dsAllocAndAnnounceBuffer(stream, size, userPointer, buffer);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSFlushQueue(DS_HANDLE stream, ACQ_QUEUE_TYPE operation) {
    return producer().dsFlushQueue(stream, operation);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSStartAcquisition(DS_HANDLE stream, ACQ_START_FLAGS flags,
                                                              uint64_t count) {
    return producer().dsStartAcquisition(stream, flags, count);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSStopAcquisition(DS_HANDLE stream, ACQ_STOP_FLAGS flags) {
    return producer().dsStopAcquisition(stream, flags);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetInfo(DS_HANDLE stream, STREAM_INFO_CMD command, INFO_DATATYPE* type,
                                                     void* buffer, size_t* size) {
    return producer().dsGetInfo(stream, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferID(DS_HANDLE stream, uint32_t index, BUFFER_HANDLE* buffer) {
    return producer().dsGetBufferId(stream, index, buffer);
}
// Ends acquisition and drops the receiver before freeing buffer memory. It first waits for the
// device's lock and then looks the handle up again, so losing a race against DevClose gives
// GC_ERR_INVALID_HANDLE.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSClose(DS_HANDLE stream) { return producer().dsClose(stream); }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSRevokeBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer, void** memory,
                                                          void** userPointer) {
    return producer().dsRevokeBuffer(stream, buffer, memory, userPointer);
}
// EventGetData leaves a delivered buffer announced but not queued, so the consumer returns it here
// once its contents are no longer needed.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSQueueBuffer(DS_HANDLE stream, BUFFER_HANDLE buffer) {
    return producer().dsQueueBuffer(stream, buffer);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferInfo(DS_HANDLE stream, BUFFER_HANDLE buffer,
                                                           BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                                                           size_t* size) {
    return producer().dsGetBufferInfo(stream, buffer, command, type, value, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetParentDev(DS_HANDLE stream, DEV_HANDLE* device) {
    return producer().dsGetParentDev(stream, device);
}

// The int32_t comes straight from grabberTrace and is not a GenTL error code.
VANTIX_PRODUCER_EXPORT int32_t GENTL_CALL GrabberTrace(char level, uint64_t formatId, const char* text,
                                                       const void* data) {
    return ArvCti::traces().grabberTrace(level, formatId, text, data);
}
// The signature has no level, so 'I' is supplied. The result is success whatever becomes of the
// text.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TraceOutputString(const char* text) {
    ArvCti::traces().text('I', text);
    return GC_ERR_SUCCESS;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TraceOutputStringEx(char level, const char* text) {
    ArvCti::traces().text(level, text);
    return GC_ERR_SUCCESS;
}

// module is a bare void*, so a wrong kind of handle compiles without complaint, and nothing is
// checked at this level.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetString(void* module, const char* name, const char* value) {
    return producer().genapiSetString(module, name, value);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetString(void* module, const char* query, char* buffer,
                                                           size_t* size) {
    return producer().genapiGetString(module, query, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetInteger(void* module, const char* name, int64_t value) {
    return producer().genapiSetInteger(module, name, value);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetInteger(void* module, const char* name, int64_t* value) {
    return producer().genapiGetInteger(module, name, value);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetFloat(void* module, const char* name, double value) {
    return producer().genapiSetFloat(module, name, value);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetFloat(void* module, const char* name, double* value) {
    return producer().genapiGetFloat(module, name, value);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiExecuteCommand(void* module, const char* name) {
    return producer().genapiExecuteCommand(module, name);
}
// Uses a separate SimCti call and a single block, in place of the code and text that
// GCGetLastError fills.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetLastError(void* block, size_t* size) {
    return SimCti::getGenapiError(block, size);
}

}  // extern "C"

// The macro supplies extern "C" itself, so these can stand outside the block above. They still
// export their names, so a consumer that binds the full set at load finds them and gets
// GC_ERR_NOT_IMPLEMENTED when it calls one.
ARVCTI_NOT_IMPLEMENTED(GCReadPortStacked, "use GCReadPort")
ARVCTI_NOT_IMPLEMENTED(GCWritePortStacked, "use GCWritePort")
ARVCTI_NOT_IMPLEMENTED(CorvaneDSAnnounceBusBuffer, "network and USB cameras have no bus buffers")
ARVCTI_NOT_IMPLEMENTED(DSGetBufferChunkData, "chunk data is not parsed")
ARVCTI_NOT_IMPLEMENTED(GenapiAttachEvent, "feature callbacks are not offered")
ARVCTI_NOT_IMPLEMENTED(GenapiRunScript, "scripts are not offered")
ARVCTI_NOT_IMPLEMENTED(GenapiInterruptScript, "scripts are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageConvert, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageGetPixelFormatValue, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageGetPixelFormat, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageGetBytesPerPixel, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageGetBitsPerPixel, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageSaveToDisk, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageGet, "image helpers are not offered")
ARVCTI_NOT_IMPLEMENTED(ImageRelease, "image helpers are not offered")
