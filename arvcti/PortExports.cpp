// The exported URL, port-information, image-information and event-information
// calls: what a standard GenTL consumer uses beyond the library's calls.
#include "arvcti/Producer.h"
#include "gentl/ProducerApi.h"
#include "platform/CallingConvention.h"
#include "platform/Export.h"

using ArvCti::producer;

extern "C" {

// Passes each C call straight to the Producer that producer() returns and hands its GC_ERROR back
// unchanged. No state, lock or argument check is kept at this level: null pointers, closed handles
// and unknown commands reach the Producer method as they came. The command enumerations become
// int32_t on the way. The names have C linkage, so a consumer can look them up unmangled.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetNumPortURLs(PORT_HANDLE port, uint32_t* count) {
    return producer().gcGetNumPortUrls(port, count);
}
// The Producer takes index 0 alone, since it reports one URL per port. It checks the port first,
// so a closed port with a bad index gives GC_ERR_INVALID_HANDLE.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortURLInfo(PORT_HANDLE port, uint32_t index, int32_t command,
                                                            INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().gcGetPortUrlInfo(port, index, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortURL(PORT_HANDLE port, char* url, size_t* size) {
    return producer().gcGetPortUrl(port, url, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL GCGetPortInfo(PORT_HANDLE port, PORT_INFO_CMD command, INFO_DATATYPE* type,
                                                         void* buffer, size_t* size) {
    return producer().gcGetPortInfo(port, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetInfo(EVENT_HANDLE event, EVENT_INFO_CMD command,
                                                        INFO_DATATYPE* type, void* buffer, size_t* size) {
    return producer().eventGetInfo(event, command, type, buffer, size);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL EventGetDataInfo(EVENT_HANDLE event, const void* data, size_t dataSize,
                                                            EVENT_DATA_INFO_CMD command, INFO_DATATYPE* type,
                                                            void* buffer, size_t* size) {
    return producer().eventGetDataInfo(event, data, dataSize, command, type, buffer, size);
}
// Both handles are needed because buffers are looked up within their stream, not in one table of
// all buffers.
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetNumBufferParts(DS_HANDLE stream, BUFFER_HANDLE buffer,
                                                               uint32_t* count) {
    return producer().dsGetNumBufferParts(stream, buffer, count);
}
VANTIX_PRODUCER_EXPORT GC_ERROR GENTL_CALL DSGetBufferPartInfo(DS_HANDLE stream, BUFFER_HANDLE buffer, uint32_t part,
                                                               int32_t command, INFO_DATATYPE* type, void* value,
                                                               size_t* size) {
    return producer().dsGetBufferPartInfo(stream, buffer, part, command, type, value, size);
}

}  // extern "C"
