// The scripted producer: see ScriptedProducer.h. All 82 names are exported;
// the ones without a scripted answer return GC_ERR_NOT_IMPLEMENTED.
// SCRIPTED_CALLED_ONLY leaves out every name the library never calls,
// SCRIPTED_WITHOUT_PARENT_QUERIES the two parent queries, and
// SCRIPTED_WITHOUT_GENAPI_LAST_ERROR that one called name.
#include "tests/gentl/ScriptedProducer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/Export.h"

using ScriptedProducer::Script;

namespace {

// Plays a producer whose every answer is dictated by one static record. A test gets the record's
// address from the loaded library and writes results, sizes and bytes into it; the exported
// functions copy these to the caller and count or note many of the calls for the test to read
// back. Initialising and closing do not reset it, so counts run on for as long as the library
// stays loaded, and a fresh load starts from the initial values. The build macros remove exports
// only and leave the behaviour of the others alone.
Script script{};

// A string answer as the script says.
GC_ERROR answerQuery(char* buffer, size_t* size) {
    // Notes the size as the caller passed it, before it is overwritten below. Once the array is
    // full, further calls are answered but not recorded.
    if (script.queryCallCount < static_cast<int>(std::size(script.queryCalls)))
        script.queryCalls[script.queryCallCount++] = {buffer == nullptr, *size};
    // A null buffer asks for the size only: a 200-character id with its terminator gives 201.
    if (buffer == nullptr) {
        *size = script.answerBytes;
        return GC_ERR_SUCCESS;
    }
    // An exact fit is accepted. On refusal neither the buffer nor the size is touched, so the
    // caller learns the needed size only by asking again with a null buffer.
    if (*size < script.answerBytes) return GC_ERR_BUFFER_TOO_SMALL;
    // No terminator is added, so the script's bytes must include one if the caller is to see it.
    // The size reported next can be overridden: six bytes copied may be announced as 5000.
    std::memcpy(buffer, script.answer, script.answerBytes);
    *size = script.reportedOnSuccess != 0 ? script.reportedOnSuccess : script.answerBytes;
    return GC_ERR_SUCCESS;
}

}  // namespace

extern "C" {

// The record lives inside this library, so the pointer is valid only while the library stays
// loaded.
VANTIX_PRODUCER_EXPORT Script* Scripted_Script() { return &script; }

// Counts failed attempts too, so a test can see one initialisation and no close after a scripted
// error.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCInitLib() {
    ++script.initCalls;
    return script.initResult;
}

VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCCloseLib() {
    ++script.closeCalls;
    return GC_ERR_SUCCESS;
}

// The copied byte count and the reported size are scripted separately, so a test can make them
// disagree.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetLastError(GC_ERROR* code, char* text, size_t* size) {
    ++script.lastErrorCalls;
    *code = script.lastErrorCode;
    // The size still holds the caller's capacity here and must be read before the next line
    // replaces it. "card in use" copies 11 bytes with no terminator added.
    std::memcpy(text, script.lastErrorText, std::min(script.lastErrorBytes, *size));
    *size = script.lastErrorReportedSize;
    return script.lastErrorResult;
}

// Keeps a copy of the text, as the caller's string need not outlive the call. Of the data pointer
// only its being null or not is noted.
VANTIX_PRODUCER_EXPORT int32_t GENTL_CALL GrabberTrace(char level, uint64_t id, const char* text, const void* data) {
    ++script.traceCalls;
    script.traceLevel = level;
    script.traceId = id;
    // Stops one byte short of the array, so its last byte is never written here. A shorter text is
    // padded with zeros and leaves nothing of a longer one before it.
    std::strncpy(script.traceText, text, sizeof script.traceText - 1);
    script.traceDataNull = data == nullptr;
    return 0;
}

// Handle and index are ignored, which lets tests pass null and 0 without opening anything.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInterfaceID(TL_HANDLE, uint32_t, char* buffer, size_t* size) {
    return answerQuery(buffer, size);
}

// The flag is written even when the scripted result is an error, so a test can check that the
// error takes precedence.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLUpdateInterfaceList(TL_HANDLE, bool8_t* changed, uint64_t) {
    *changed = script.changed;
    return script.updateResult;
}

// Gives the same scripted bytes whatever the feature name; the name is not recorded, only the size
// offered.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetString(void*, const char*, char* buffer, size_t* size) {
    return answerQuery(buffer, size);
}

VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiExecuteCommand(void*, const char*) { return script.commandResult; }

#ifndef SCRIPTED_WITHOUT_GENAPI_LAST_ERROR
// Meant for a caller that asks twice, first with no block for the size and then for the content.
// Each step reports its own scripted size, so the block can seem to grow or shrink in between, and
// both calls raise the same counter.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetLastError(void* block, size_t* size) {
    ++script.blockCalls;
    if (block == nullptr) {
        *size = script.blockSizeFirst;
    } else {
        // The smallest of three limits is copied: what the script claims, what the caller has room
        // for, and what the array holds. The claimed size is reported in full even when fewer
        // bytes were copied.
        std::memcpy(block, script.block, std::min({script.blockSizeSecond, *size, sizeof script.block}));
        *size = script.blockSizeSecond;
    }
    return script.blockResult;
}
#endif

// Counts the call and returns the scripted result; the caller's entries are left as they were.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL CorvaneEventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY*, size_t,
                                                                const uint64_t*) {
    ++script.eventsCalls;
    return script.eventsResult;
}

// Handles are addresses of members of the record: not null, different for each kind, and the same
// at every open. Nothing is allocated, so closing has nothing to free.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLOpen(TL_HANDLE* tl) {
    *tl = &script.tl;
    return GC_ERR_SUCCESS;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLOpenInterface(TL_HANDLE, const char*, IF_HANDLE* iface) {
    *iface = &script.iface;
    return GC_ERR_SUCCESS;
}
// The id and the access flags are ignored, and a second open hands out the same device handle.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFOpenDevice(IF_HANDLE, const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE* device) {
    *device = &script.device;
    return GC_ERR_SUCCESS;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevOpenDataStream(DEV_HANDLE, const char*, DS_HANDLE* stream) {
    *stream = &script.stream;
    return GC_ERR_SUCCESS;
}
#ifndef SCRIPTED_WITHOUT_PARENT_QUERIES
// The parent is written even when the scripted result is an error, so a caller that overlooks the
// result would still see a plausible handle. The counter and result are shared with the stream's
// query below, so a test sees one total for both.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetParentIF(DEV_HANDLE, IF_HANDLE* iface) {
    ++script.parentCalls;
    *iface = &script.iface;
    return script.parentResult;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetParentDev(DS_HANDLE, DEV_HANDLE* device) {
    ++script.parentCalls;
    *device = &script.device;
    return script.parentResult;
}
#endif
// The close functions check no handle and succeed every time. A handle closed twice therefore
// shows up as a count of 2, not as an error.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLClose(TL_HANDLE) {
    ++script.tlCloseCalls;
    return GC_ERR_SUCCESS;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFClose(IF_HANDLE) {
    ++script.ifCloseCalls;
    return GC_ERR_SUCCESS;
}
// Counts only closes that reach the producer. With two users of a device, the count stays 0 after
// the first close on the wrapper and becomes 1 after the second.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevClose(DEV_HANDLE) {
    ++script.devCloseCalls;
    return GC_ERR_SUCCESS;
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSClose(DS_HANDLE) {
    ++script.dsCloseCalls;
    return GC_ERR_SUCCESS;
}

// Type, size and result are reported as scripted, with no check that they fit together; judging
// them is left to the caller. They are filled in on failure as well.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferInfo(DS_HANDLE, BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE* type,
                                                           void* value, size_t* size) {
    *type = script.infoType;
    // Copies at most the eight bytes of the value and never more than the caller's capacity. A
    // scripted size of 16 thus copies 8 but reports 16, a size of 4 copies 4, and 0 copies
    // nothing.
    std::memcpy(value, &script.infoValue, std::min({script.infoSize, *size, sizeof script.infoValue}));
    *size = script.infoSize;
    return script.infoResult;
}

// Called by the library, with nothing scripted.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCRegisterEvent() { return GC_ERR_NOT_IMPLEMENTED; }
// The empty parameter lists suffice because extern "C" names carry no parameter types and these
// bodies read no arguments. Output arguments stay as the caller left them.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventFlush() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL CorvaneEventKill() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetDeviceID() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFUpdateDeviceList() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetPort() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetDataStreamID() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSAllocAndAnnounceBuffer() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSFlushQueue() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSStartAcquisition() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSStopAcquisition() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSRevokeBuffer() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSQueueBuffer() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetString() { return GC_ERR_NOT_IMPLEMENTED; }
// Gives no integer back, so a test that needs a real feature value has to use the simulated
// producer.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetInteger() { return GC_ERR_NOT_IMPLEMENTED; }

// Never called by the library.
#ifndef SCRIPTED_CALLED_ONLY
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
// The names in this block are the same 46 as in the list of OptionalNamesTests.cpp. A name moved
// into or out of the block has to move there too, since that test compares the absent names with
// the whole list.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCReadPort() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCWritePort() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortURL() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCUnregisterEvent() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetData() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetDataInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventKill() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
// The binding answers with this same code when the name is absent, so the code alone does not tell
// the two cases apart; the test asks offers() for that.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetNumInterfaces() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TLGetInterfaceInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetNumDevices() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetDeviceInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetNumDataStreams() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DevGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSAnnounceBuffer() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL CorvaneDSAnnounceBusBuffer() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferID() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetNumPortURLs() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortURLInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCReadPortStacked() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCWritePortStacked() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferChunkData() { return GC_ERR_NOT_IMPLEMENTED; }
// Also asks for a parent, but it stands here because the library does not call it; the macro for
// the two parent queries leaves it in place.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL IFGetParentTL() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetNumBufferParts() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferPartInfo() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TraceOutputString() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL TraceOutputStringEx() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetInteger() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiSetFloat() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiGetFloat() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiAttachEvent() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiRunScript() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GenapiInterruptScript() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageConvert() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageGetPixelFormatValue() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageGetPixelFormat() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageGetBytesPerPixel() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageGetBitsPerPixel() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageSaveToDisk() { return GC_ERR_NOT_IMPLEMENTED; }
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageGet() { return GC_ERR_NOT_IMPLEMENTED; }
// Last of the optional names. In the build without them the test finds this entry null.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL ImageRelease() { return GC_ERR_NOT_IMPLEMENTED; }
#endif

}  // extern "C"
