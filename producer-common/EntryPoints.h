// The 82 entry points every producer exports, in the order the library binds
// them, with their full signatures. Include it with
//   PRODUCER_ENTRY(result, name, (parameters), (arguments))
// defined; the export table, the declarations each producer implements and
// the ELF export list are all made from this one list. Some signatures use
// the types of EntryTypes.h.
//
// No include guard: it is meant to be included several times.

PRODUCER_ENTRY(GC_ERROR, GCGetInfo, (TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GCGetLastError, (GC_ERROR* code, char* text, size_t* size), (code, text, size))
PRODUCER_ENTRY(GC_ERROR, GCInitLib, (), ())
PRODUCER_ENTRY(GC_ERROR, GCCloseLib, (), ())
PRODUCER_ENTRY(GC_ERROR, GCReadPort, (PORT_HANDLE port, uint64_t address, void* buffer, size_t* size),
               (port, address, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GCWritePort, (PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size),
               (port, address, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GCGetPortURL, (PORT_HANDLE port, char* url, size_t* size), (port, url, size))
PRODUCER_ENTRY(GC_ERROR, GCGetPortInfo,
               (PORT_HANDLE port, PORT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (port, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GCRegisterEvent, (EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* event),
               (source, type, event))
PRODUCER_ENTRY(GC_ERROR, GCUnregisterEvent, (EVENT_SRC_HANDLE source, EVENT_TYPE type), (source, type))
PRODUCER_ENTRY(GC_ERROR, EventGetData, (EVENT_HANDLE event, void* buffer, size_t* size, uint64_t timeout),
               (event, buffer, size, timeout))
PRODUCER_ENTRY(GC_ERROR, CorvaneEventsGetData,
               (S_CORVANE_EVENT_GET_DATA_ENTRY * entries, size_t count, const uint64_t* timeout),
               (entries, count, timeout))
PRODUCER_ENTRY(GC_ERROR, EventGetDataInfo,
               (EVENT_HANDLE event, const void* data, size_t dataSize, EVENT_DATA_INFO_CMD command,
                INFO_DATATYPE* type, void* buffer, size_t* size),
               (event, data, dataSize, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, EventGetInfo,
               (EVENT_HANDLE event, EVENT_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (event, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, EventFlush, (EVENT_HANDLE event), (event))
PRODUCER_ENTRY(GC_ERROR, EventKill, (EVENT_HANDLE event), (event))
PRODUCER_ENTRY(GC_ERROR, CorvaneEventKill, (EVENT_HANDLE event), (event))
PRODUCER_ENTRY(GC_ERROR, TLOpen, (TL_HANDLE * tl), (tl))
PRODUCER_ENTRY(GC_ERROR, TLClose, (TL_HANDLE tl), (tl))
PRODUCER_ENTRY(GC_ERROR, TLGetInfo,
               (TL_HANDLE tl, TL_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (tl, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, TLGetNumInterfaces, (TL_HANDLE tl, uint32_t* count), (tl, count))
PRODUCER_ENTRY(GC_ERROR, TLGetInterfaceID, (TL_HANDLE tl, uint32_t index, char* id, size_t* size),
               (tl, index, id, size))
PRODUCER_ENTRY(GC_ERROR, TLGetInterfaceInfo,
               (TL_HANDLE tl, const char* id, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                size_t* size),
               (tl, id, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, TLOpenInterface, (TL_HANDLE tl, const char* id, IF_HANDLE* iface), (tl, id, iface))
PRODUCER_ENTRY(GC_ERROR, TLUpdateInterfaceList, (TL_HANDLE tl, bool8_t* changed, uint64_t timeout),
               (tl, changed, timeout))
PRODUCER_ENTRY(GC_ERROR, IFClose, (IF_HANDLE iface), (iface))
PRODUCER_ENTRY(GC_ERROR, IFGetInfo,
               (IF_HANDLE iface, INTERFACE_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (iface, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, IFGetNumDevices, (IF_HANDLE iface, uint32_t* count), (iface, count))
PRODUCER_ENTRY(GC_ERROR, IFGetDeviceID, (IF_HANDLE iface, uint32_t index, char* id, size_t* size),
               (iface, index, id, size))
PRODUCER_ENTRY(GC_ERROR, IFUpdateDeviceList, (IF_HANDLE iface, bool8_t* changed, uint64_t timeout),
               (iface, changed, timeout))
PRODUCER_ENTRY(GC_ERROR, IFGetDeviceInfo,
               (IF_HANDLE iface, const char* id, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                size_t* size),
               (iface, id, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, IFOpenDevice,
               (IF_HANDLE iface, const char* id, DEVICE_ACCESS_FLAGS flags, DEV_HANDLE* device),
               (iface, id, flags, device))
PRODUCER_ENTRY(GC_ERROR, DevGetPort, (DEV_HANDLE device, PORT_HANDLE* port), (device, port))
PRODUCER_ENTRY(GC_ERROR, DevGetNumDataStreams, (DEV_HANDLE device, uint32_t* count), (device, count))
PRODUCER_ENTRY(GC_ERROR, DevGetDataStreamID, (DEV_HANDLE device, uint32_t index, char* id, size_t* size),
               (device, index, id, size))
PRODUCER_ENTRY(GC_ERROR, DevOpenDataStream, (DEV_HANDLE device, const char* id, DS_HANDLE* stream),
               (device, id, stream))
PRODUCER_ENTRY(GC_ERROR, DevGetInfo,
               (DEV_HANDLE device, DEVICE_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (device, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, DevClose, (DEV_HANDLE device), (device))
PRODUCER_ENTRY(GC_ERROR, DSAnnounceBuffer,
               (DS_HANDLE stream, void* memory, size_t size, void* userPointer, BUFFER_HANDLE* buffer),
               (stream, memory, size, userPointer, buffer))
PRODUCER_ENTRY(GC_ERROR, DSAllocAndAnnounceBuffer,
               (DS_HANDLE stream, size_t size, void* userPointer, BUFFER_HANDLE* buffer),
               (stream, size, userPointer, buffer))
PRODUCER_ENTRY(GC_ERROR, CorvaneDSAnnounceBusBuffer,
               (DS_HANDLE stream, uint64_t busAddress, size_t size, void* userPointer, BUFFER_HANDLE* buffer),
               (stream, busAddress, size, userPointer, buffer))
PRODUCER_ENTRY(GC_ERROR, DSFlushQueue, (DS_HANDLE stream, ACQ_QUEUE_TYPE operation), (stream, operation))
PRODUCER_ENTRY(GC_ERROR, DSStartAcquisition, (DS_HANDLE stream, ACQ_START_FLAGS flags, uint64_t count),
               (stream, flags, count))
PRODUCER_ENTRY(GC_ERROR, DSStopAcquisition, (DS_HANDLE stream, ACQ_STOP_FLAGS flags), (stream, flags))
PRODUCER_ENTRY(GC_ERROR, DSGetInfo,
               (DS_HANDLE stream, STREAM_INFO_CMD command, INFO_DATATYPE* type, void* buffer, size_t* size),
               (stream, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, DSGetBufferID, (DS_HANDLE stream, uint32_t index, BUFFER_HANDLE* buffer),
               (stream, index, buffer))
PRODUCER_ENTRY(GC_ERROR, DSClose, (DS_HANDLE stream), (stream))
PRODUCER_ENTRY(GC_ERROR, DSRevokeBuffer,
               (DS_HANDLE stream, BUFFER_HANDLE buffer, void** memory, void** userPointer),
               (stream, buffer, memory, userPointer))
PRODUCER_ENTRY(GC_ERROR, DSQueueBuffer, (DS_HANDLE stream, BUFFER_HANDLE buffer), (stream, buffer))
PRODUCER_ENTRY(GC_ERROR, DSGetBufferInfo,
               (DS_HANDLE stream, BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE* type, void* value,
                size_t* size),
               (stream, buffer, command, type, value, size))
PRODUCER_ENTRY(GC_ERROR, GCGetNumPortURLs, (PORT_HANDLE port, uint32_t* count), (port, count))
PRODUCER_ENTRY(GC_ERROR, GCGetPortURLInfo,
               (PORT_HANDLE port, uint32_t index, URL_INFO_CMD command, INFO_DATATYPE* type, void* buffer,
                size_t* size),
               (port, index, command, type, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GCReadPortStacked, (PORT_HANDLE port, PORT_REGISTER_STACK_ENTRY * entries, size_t* count),
               (port, entries, count))
PRODUCER_ENTRY(GC_ERROR, GCWritePortStacked, (PORT_HANDLE port, PORT_REGISTER_STACK_ENTRY * entries, size_t* count),
               (port, entries, count))
PRODUCER_ENTRY(GC_ERROR, DSGetBufferChunkData,
               (DS_HANDLE stream, BUFFER_HANDLE buffer, SINGLE_CHUNK_DATA* chunks, size_t* count),
               (stream, buffer, chunks, count))
PRODUCER_ENTRY(GC_ERROR, IFGetParentTL, (IF_HANDLE iface, TL_HANDLE* tl), (iface, tl))
PRODUCER_ENTRY(GC_ERROR, DevGetParentIF, (DEV_HANDLE device, IF_HANDLE* iface), (device, iface))
PRODUCER_ENTRY(GC_ERROR, DSGetParentDev, (DS_HANDLE stream, DEV_HANDLE* device), (stream, device))
PRODUCER_ENTRY(GC_ERROR, DSGetNumBufferParts, (DS_HANDLE stream, BUFFER_HANDLE buffer, uint32_t* count),
               (stream, buffer, count))
PRODUCER_ENTRY(GC_ERROR, DSGetBufferPartInfo,
               (DS_HANDLE stream, BUFFER_HANDLE buffer, uint32_t index, BUFFER_PART_INFO_CMD command,
                INFO_DATATYPE* type, void* value, size_t* size),
               (stream, buffer, index, command, type, value, size))
PRODUCER_ENTRY(GC_ERROR, TraceOutputString, (const char* text), (text))
PRODUCER_ENTRY(GC_ERROR, TraceOutputStringEx, (char level, const char* text), (level, text))
PRODUCER_ENTRY(int32_t, GrabberTrace, (char level, uint64_t formatId, const char* text, const void* data),
               (level, formatId, text, data))
PRODUCER_ENTRY(GC_ERROR, GenapiSetString, (void* module, const char* name, const char* value),
               (module, name, value))
PRODUCER_ENTRY(GC_ERROR, GenapiGetString, (void* module, const char* query, char* buffer, size_t* size),
               (module, query, buffer, size))
PRODUCER_ENTRY(GC_ERROR, GenapiSetInteger, (void* module, const char* name, int64_t value), (module, name, value))
PRODUCER_ENTRY(GC_ERROR, GenapiGetInteger, (void* module, const char* name, int64_t* value), (module, name, value))
PRODUCER_ENTRY(GC_ERROR, GenapiSetFloat, (void* module, const char* name, double value), (module, name, value))
PRODUCER_ENTRY(GC_ERROR, GenapiGetFloat, (void* module, const char* name, double* value), (module, name, value))
PRODUCER_ENTRY(GC_ERROR, GenapiExecuteCommand, (void* module, const char* name), (module, name))
PRODUCER_ENTRY(GC_ERROR, GenapiAttachEvent,
               (void* module, const char* name, GenapiFeatureCallback callback, void* context),
               (module, name, callback, context))
PRODUCER_ENTRY(GC_ERROR, GenapiRunScript, (void* module, const char* script), (module, script))
PRODUCER_ENTRY(GC_ERROR, GenapiInterruptScript, (void* module), (module))
PRODUCER_ENTRY(GC_ERROR, GenapiGetLastError, (void* block, size_t* size), (block, size))
PRODUCER_ENTRY(GC_ERROR, ImageConvert,
               (const void* source, size_t sourceSize, uint64_t sourceFormat, void* target, size_t* targetSize,
                uint64_t targetFormat, size_t width, size_t height),
               (source, sourceSize, sourceFormat, target, targetSize, targetFormat, width, height))
PRODUCER_ENTRY(GC_ERROR, ImageGetPixelFormatValue, (const char* name, uint64_t* format), (name, format))
PRODUCER_ENTRY(GC_ERROR, ImageGetPixelFormat, (uint64_t format, char* name, size_t* size), (format, name, size))
PRODUCER_ENTRY(GC_ERROR, ImageGetBytesPerPixel, (uint64_t format, size_t* bytes), (format, bytes))
PRODUCER_ENTRY(GC_ERROR, ImageGetBitsPerPixel, (uint64_t format, size_t* bits), (format, bits))
PRODUCER_ENTRY(GC_ERROR, ImageSaveToDisk,
               (const void* image, size_t width, size_t height, uint64_t format, const char* path),
               (image, width, height, format, path))
PRODUCER_ENTRY(GC_ERROR, ImageGet, (DS_HANDLE stream, BUFFER_HANDLE buffer, void** image), (stream, buffer, image))
#ifndef PRODUCER_WITHOUT_IMAGE_RELEASE
PRODUCER_ENTRY(GC_ERROR, ImageRelease, (void* image), (image))
#endif
