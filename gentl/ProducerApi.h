// Declarations of the GenTL producer interface as this project uses it: the
// handle and value types, the constants, the vendor extension records and one
// function-pointer type per producer entry point. Written from the project's
// binary contract; both the binding (gentl/) and the simulated producer (sim/)
// include it, nothing else is shared between the two sides.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CallingConvention.h"

using GC_ERROR = int32_t;
using bool8_t = uint8_t;

using TL_HANDLE = void*;
using IF_HANDLE = void*;
using DEV_HANDLE = void*;
using DS_HANDLE = void*;
using PORT_HANDLE = void*;
using BUFFER_HANDLE = void*;
using EVENT_HANDLE = void*;
using EVENT_SRC_HANDLE = void*;

using INFO_DATATYPE = int32_t;
using BUFFER_INFO_CMD = int32_t;
using ACQ_QUEUE_TYPE = int32_t;
using ACQ_START_FLAGS = int32_t;
using ACQ_STOP_FLAGS = int32_t;
using DEVICE_ACCESS_FLAGS = int32_t;
using EVENT_TYPE = int32_t;
using TL_INFO_CMD = int32_t;
using INTERFACE_INFO_CMD = int32_t;
using DEVICE_INFO_CMD = int32_t;
using STREAM_INFO_CMD = int32_t;
using EVENT_INFO_CMD = int32_t;
using EVENT_DATA_INFO_CMD = int32_t;
using PORT_INFO_CMD = int32_t;

// GC_ERROR
inline constexpr GC_ERROR GC_ERR_SUCCESS = 0;
// These codes cross the producer interface as plain int32_t values, so a changed number would
// still compile but no longer match what the producer returns.
inline constexpr GC_ERROR GC_ERR_ERROR = -1001;
// RefCounted also throws this itself, when an entry without a stored handle is used, or when one
// without users is released.
inline constexpr GC_ERROR GC_ERR_NOT_INITIALIZED = -1002;
inline constexpr GC_ERROR GC_ERR_NOT_IMPLEMENTED = -1003;
// The shared registry raises this without asking the producer when a device is already open with
// different access flags. RefCounted::set raises it when users remain.
inline constexpr GC_ERROR GC_ERR_RESOURCE_IN_USE = -1004;
inline constexpr GC_ERROR GC_ERR_ACCESS_DENIED = -1005;
// In shared mode this also covers handles the producer may still know but the registry does not,
// such as one opened outside it.
inline constexpr GC_ERROR GC_ERR_INVALID_HANDLE = -1006;
inline constexpr GC_ERROR GC_ERR_INVALID_ID = -1007;
inline constexpr GC_ERROR GC_ERR_NO_DATA = -1008;
inline constexpr GC_ERROR GC_ERR_INVALID_PARAMETER = -1009;
inline constexpr GC_ERROR GC_ERR_IO = -1010;
// The ordinary end of an event wait in which nothing arrived within the given time, so a polling
// loop treats it as "try again", not as a broken stream.
inline constexpr GC_ERROR GC_ERR_TIMEOUT = -1011;
// This is how a waiting EventGetData call ends when another thread calls EventKill on the same
// event.
inline constexpr GC_ERROR GC_ERR_ABORT = -1012;
inline constexpr GC_ERROR GC_ERR_INVALID_BUFFER = -1013;
inline constexpr GC_ERROR GC_ERR_NOT_AVAILABLE = -1014;
inline constexpr GC_ERROR GC_ERR_INVALID_ADDRESS = -1015;
// The size argument of the query calls carries the buffer's capacity in and the needed size out.
// Callers usually ask once with a null buffer, allocate, then ask again.
inline constexpr GC_ERROR GC_ERR_BUFFER_TOO_SMALL = -1016;
inline constexpr GC_ERROR GC_ERR_INVALID_INDEX = -1017;
inline constexpr GC_ERROR GC_ERR_PARSING_CHUNK_DATA = -1018;
inline constexpr GC_ERROR GC_ERR_INVALID_VALUE = -1019;
inline constexpr GC_ERROR GC_ERR_RESOURCE_EXHAUSTED = -1020;
inline constexpr GC_ERROR GC_ERR_OUT_OF_MEMORY = -1021;
inline constexpr GC_ERROR GC_ERR_BUSY = -1022;
// Producer-specific codes start here and run downwards, so a range test needs "less than or
// equal": GC_ERR_GENAPI at -10100 lies inside, -1022 does not.
inline constexpr GC_ERROR GC_ERR_CUSTOM_ID = -10000;
// What every failing Genapi* call returns; details come from GenapiGetLastError.
inline constexpr GC_ERROR GC_ERR_GENAPI = -10100;

// INFO_DATATYPE
inline constexpr INFO_DATATYPE INFO_DATATYPE_UNKNOWN = 0;
// The producer reports one of these types beside the raw bytes of an answer, and it decides how
// the void* buffer is read. For a string, the reported size includes the terminating zero.
inline constexpr INFO_DATATYPE INFO_DATATYPE_STRING = 1;
// Several zero-terminated strings in a row, with one more zero closing the list. The list "a", "b"
// therefore takes 5 bytes, and reading it as a single string yields only "a".
inline constexpr INFO_DATATYPE INFO_DATATYPE_STRINGLIST = 2;
// From here to FLOAT64 the width is fixed by the name. The receiving variable must match it:
// reading a 2-byte answer into an uncleared 4-byte integer leaves two bytes undefined.
inline constexpr INFO_DATATYPE INFO_DATATYPE_INT16 = 3;
inline constexpr INFO_DATATYPE INFO_DATATYPE_UINT16 = 4;
inline constexpr INFO_DATATYPE INFO_DATATYPE_INT32 = 5;
inline constexpr INFO_DATATYPE INFO_DATATYPE_UINT32 = 6;
inline constexpr INFO_DATATYPE INFO_DATATYPE_INT64 = 7;
inline constexpr INFO_DATATYPE INFO_DATATYPE_UINT64 = 8;
inline constexpr INFO_DATATYPE INFO_DATATYPE_FLOAT64 = 9;
inline constexpr INFO_DATATYPE INFO_DATATYPE_PTR = 10;
// One byte, matching bool8_t. The C++ bool type is not used at this interface, since its size is
// left to the compiler.
inline constexpr INFO_DATATYPE INFO_DATATYPE_BOOL8 = 11;
// Its width follows the platform's size_t, so a receiver declared as uint32_t is too small in a
// 64-bit process.
inline constexpr INFO_DATATYPE INFO_DATATYPE_SIZET = 12;
inline constexpr INFO_DATATYPE INFO_DATATYPE_BUFFER = 13;
inline constexpr INFO_DATATYPE INFO_DATATYPE_PTRDIFF = 14;
inline constexpr INFO_DATATYPE INFO_DATATYPE_CUSTOM_ID = 1000;

// TL_INFO_CMD
inline constexpr TL_INFO_CMD TL_INFO_ID = 0;
// These commands serve both GCGetInfo, which takes no handle and can describe the producer before
// a system module is open, and TLGetInfo, which asks an open one.
inline constexpr TL_INFO_CMD TL_INFO_VENDOR = 1;
inline constexpr TL_INFO_CMD TL_INFO_MODEL = 2;
inline constexpr TL_INFO_CMD TL_INFO_VERSION = 3;
inline constexpr TL_INFO_CMD TL_INFO_TLTYPE = 4;
inline constexpr TL_INFO_CMD TL_INFO_NAME = 5;
inline constexpr TL_INFO_CMD TL_INFO_PATHNAME = 6;
inline constexpr TL_INFO_CMD TL_INFO_DISPLAYNAME = 7;
inline constexpr TL_INFO_CMD TL_INFO_CHAR_ENCODING = 8;
inline constexpr TL_INFO_CMD TL_INFO_GENTL_VER_MAJOR = 9;
// Major and minor are separate integers and must be compared in that order. Version 1.10 is newer
// than 1.5, although read as decimal fractions they would sort the other way.
inline constexpr TL_INFO_CMD TL_INFO_GENTL_VER_MINOR = 10;

// INTERFACE_INFO_CMD
inline constexpr INTERFACE_INFO_CMD INTERFACE_INFO_ID = 0;
// Numbers repeat between command families: 1 is the display name here but the vendor for TL and
// device queries. All command types are aliases of int32_t, so the compiler does not notice a
// mix-up.
inline constexpr INTERFACE_INFO_CMD INTERFACE_INFO_DISPLAYNAME = 1;
inline constexpr INTERFACE_INFO_CMD INTERFACE_INFO_TLTYPE = 2;

// DEVICE_INFO_CMD
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_ID = 0;
// IFGetDeviceInfo takes these commands with a device ID and needs no open device, while DevGetInfo
// takes them with the handle of an open one.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_VENDOR = 1;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_MODEL = 2;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_TLTYPE = 3;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_DISPLAYNAME = 4;
// The answer is one of the DEVICE_ACCESS_STATUS values below, not a DEVICE_ACCESS_FLAGS value.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_ACCESS_STATUS = 5;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_USER_DEFINED_NAME = 6;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_SERIAL_NUMBER = 7;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_VERSION = 8;
// Ticks per second of the timestamp counter. At a frequency of 1000000, two timestamps 500000
// ticks apart lie half a second apart.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_TIMESTAMP_FREQUENCY = 9;
// In the custom range, answered by the interface for a listed device
// (UINT64): the frame counts of the data stream that device has open in this
// process, as the stream information gives them to its owner, so that a
// tool beside a host's session can read them. GC_ERR_NOT_AVAILABLE when no
// data stream of the device is open.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_CORVANE_STREAM_STARTED = 1000;
// The numbers do not mirror the stream commands by a fixed offset. Delivered is 1001 here and 1
// there, but started is 1000 here and 6 there, so a mapping has to go name by name.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_CORVANE_STREAM_DELIVERED = 1001;
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_CORVANE_STREAM_UNDERRUN = 1002;
// The counterpart of STREAM_INFO_CORVANE_NUM_INCOMPLETE, whose own number, 1000, means frames
// started when sent as a device command.
inline constexpr DEVICE_INFO_CMD DEVICE_INFO_CORVANE_STREAM_INCOMPLETE = 1003;
// DEVICE_ACCESS_STATUS, answered for DEVICE_INFO_ACCESS_STATUS
inline constexpr int32_t DEVICE_ACCESS_STATUS_READWRITE = 1;
// Status and access flags overlap in number but not in meaning: status 1 is read-write, while flag
// 1 is DEVICE_ACCESS_NONE. The statuses 2 to 4 have no name here, so a switch needs a default
// case.
inline constexpr int32_t DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5;

// STREAM_INFO_CMD
inline constexpr STREAM_INFO_CMD STREAM_INFO_ID = 0;
// The stream counters change while acquisition runs, so values fetched by separate calls need not
// describe the same moment.
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_DELIVERED = 1;
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_UNDERRUN = 2;
// This count bounds the index given to DSGetBufferID: with 8 buffers announced, the valid indices
// are 0 to 7. Revoking a buffer can shift the others.
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_ANNOUNCED = 3;
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_QUEUED = 4;
// Buffers already filled but not yet fetched through the new-buffer event. A steadily growing
// number means the consumer is slower than the source.
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_AWAIT_DELIVERY = 5;
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_STARTED = 6;
// Meaningful for sizing buffers when STREAM_INFO_DEFINES_PAYLOADSIZE answers true; otherwise the
// size has to come from the remote device.
inline constexpr STREAM_INFO_CMD STREAM_INFO_PAYLOAD_SIZE = 7;
inline constexpr STREAM_INFO_CMD STREAM_INFO_IS_GRABBING = 8;
inline constexpr STREAM_INFO_CMD STREAM_INFO_DEFINES_PAYLOADSIZE = 9;
inline constexpr STREAM_INFO_CMD STREAM_INFO_TLTYPE = 10;
inline constexpr STREAM_INFO_CMD STREAM_INFO_NUM_CHUNKS_MAX = 11;
// The least number of buffers to announce before acquisition can start.
inline constexpr STREAM_INFO_CMD STREAM_INFO_BUF_ANNOUNCE_MIN = 12;
// The alignment, in bytes, concerns memory supplied by the caller. With DSAllocAndAnnounceBuffer
// the producer allocates the memory itself.
inline constexpr STREAM_INFO_CMD STREAM_INFO_BUF_ALIGNMENT = 13;
// In the custom range: frames that arrived with data missing, for the
// stream's lifetime (delivered marked incomplete or dropped).
inline constexpr STREAM_INFO_CMD STREAM_INFO_CORVANE_NUM_INCOMPLETE = 1000;

// BUFFER_INFO_CMD
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_BASE = 0;
// The capacity of the buffer, not the amount of image data in it; BUFFER_INFO_SIZE_FILLED gives
// the latter.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_SIZE = 1;
// Returns the private pointer given when the buffer was announced, which lets a caller get from a
// buffer handle back to its own object. The producer does not interpret it.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_USER_PTR = 2;
// Not interchangeable with BUFFER_INFO_EVENT_TIMESTAMP: that one counts microseconds of a
// monotonic clock, so subtracting one from the other gives no usable delay.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_TIMESTAMP = 3;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_NEW_DATA = 4;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_IS_QUEUED = 5;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_IS_ACQUIRING = 6;
// A buffer can be delivered with this set. Its handle is valid and it must still be queued again,
// but parts of the image may be missing or left from an earlier frame.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_IS_INCOMPLETE = 7;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_TLTYPE = 8;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_SIZE_FILLED = 9;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_WIDTH = 10;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_HEIGHT = 11;
// The numbering jumps from 11 to 16 and then to 20. The values are fixed by the interface and
// cannot be closed up or used as indices into a dense table.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_FRAMEID = 16;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_PIXELFORMAT = 20;
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_CUSTOM_ID = 1000;
// The producer's event time of a buffer, in microseconds of a monotonic clock.
inline constexpr BUFFER_INFO_CMD BUFFER_INFO_EVENT_TIMESTAMP = 1005;

// ACQ_QUEUE_TYPE
inline constexpr ACQ_QUEUE_TYPE ACQ_QUEUE_INPUT_TO_OUTPUT = 0;
// Discarded buffers stay announced but are in neither queue, so they receive no frames until they
// are queued again.
inline constexpr ACQ_QUEUE_TYPE ACQ_QUEUE_OUTPUT_DISCARD = 1;
// Takes in even buffers that are waiting for delivery or being read by the application. Of 8
// buffers with 3 in the input, 2 in the output and 3 held outside, all 8 end up in the input.
inline constexpr ACQ_QUEUE_TYPE ACQ_QUEUE_ALL_TO_INPUT = 2;
// Leaves the output queue alone. In the same situation the 3 buffers held outside join the 3 in
// the input, making 6, and the 2 finished ones can still be fetched.
inline constexpr ACQ_QUEUE_TYPE ACQ_QUEUE_UNQUEUED_TO_INPUT = 3;
// Empties both queues, which is the usual step between stopping acquisition and revoking buffers,
// as a queued buffer cannot be revoked.
inline constexpr ACQ_QUEUE_TYPE ACQ_QUEUE_ALL_DISCARD = 4;

// ACQ_START_FLAGS, ACQ_STOP_FLAGS
inline constexpr ACQ_START_FLAGS ACQ_START_FLAGS_DEFAULT = 0;
inline constexpr ACQ_STOP_FLAGS ACQ_STOP_FLAGS_DEFAULT = 0;
// Ends acquisition at once instead of letting the frame in progress finish, so that frame may be
// lost or incomplete.
inline constexpr ACQ_STOP_FLAGS ACQ_STOP_FLAGS_KILL = 1;

// DEVICE_ACCESS_FLAGS
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_UNKNOWN = 0;
// Despite the type's name these are consecutive numbers, not bits: 3 is CONTROL, not NONE combined
// with READONLY. Compare them for equality and do not combine them.
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_NONE = 1;
// The shared registry compares flags exactly, so a read-only request is refused while the device
// is open for control, although it asks for less.
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_READONLY = 2;
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_CONTROL = 3;
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_EXCLUSIVE = 4;

// EVENT_TYPE
inline constexpr EVENT_TYPE EVENT_ERROR = 0;
// Registered on a data stream handle. Unregistering names the same source and type again, not the
// event handle that registration returned.
inline constexpr EVENT_TYPE EVENT_NEW_BUFFER = 1;
// Signals that a cached feature value is out of date and has to be read again before use.
inline constexpr EVENT_TYPE EVENT_FEATURE_INVALIDATE = 2;
inline constexpr EVENT_TYPE EVENT_FEATURE_CHANGE = 3;
inline constexpr EVENT_TYPE EVENT_REMOTE_DEVICE = 4;
inline constexpr EVENT_TYPE EVENT_MODULE = 5;
inline constexpr EVENT_TYPE EVENT_CUSTOM_ID = 1000;

// The operand's type matters: the complement of a 32-bit unsigned zero would be 4294967295, which
// as a timeout in milliseconds is about 49.7 days. As a frame count for DSStartAcquisition it
// means no limit.
inline constexpr uint64_t GENTL_INFINITE = ~uint64_t{0};

// One element of the array given to CorvaneEventsGetData.
struct S_CORVANE_EVENT_GET_DATA_ENTRY {
    // Each element names its own event, so one call can cover several events, with the element
    // count passed beside the array.
    EVENT_HANDLE hEvent;  // the event whose data is wanted
    void* pBuffer;        // where the producer writes the delivered bytes
    // Points to a count kept outside the record, so that variable has to stay alive during the
    // call, just like the buffer.
    size_t* piSize;       // in: capacity of pBuffer
    // Tells which elements of the array got data; the buffer of an element left at zero holds
    // nothing new.
    int32_t received;     // set non-zero by the producer when it wrote data
    // Fills the last 4 bytes explicitly. The size would be 32 without it too, but as unnamed
    // padding that an initializer need not set.
    int32_t reserved;
};
// The producer steps through the array by this size, so element 1 must start at byte 32. With
// 4-byte pointers the record would be 20 bytes and the build stops here.
static_assert(sizeof(S_CORVANE_EVENT_GET_DATA_ENTRY) == 32);
// The offsets catch what the size cannot: swapping two pointer members keeps 32 bytes but makes
// the producer use a buffer as an event handle.
static_assert(offsetof(S_CORVANE_EVENT_GET_DATA_ENTRY, hEvent) == 0);
static_assert(offsetof(S_CORVANE_EVENT_GET_DATA_ENTRY, pBuffer) == 8);
static_assert(offsetof(S_CORVANE_EVENT_GET_DATA_ENTRY, piSize) == 16);
// Three 8-byte pointers end at byte 24, so the 4-byte flag follows without a gap.
static_assert(offsetof(S_CORVANE_EVENT_GET_DATA_ENTRY, received) == 24);
static_assert(offsetof(S_CORVANE_EVENT_GET_DATA_ENTRY, reserved) == 28);

// An entry point that is bound but never called through this type.
using UntypedEntry = void(GENTL_CALL*)();

// Entry points called by the library or offered with real bodies by the
// simulated producer, with their standard or contract signatures.
using GCGetInfoFn = GC_ERROR(GENTL_CALL*)(TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
using GCGetLastErrorFn = GC_ERROR(GENTL_CALL*)(GC_ERROR*, char*, size_t*);
using GCInitLibFn = GC_ERROR(GENTL_CALL*)();
using GCCloseLibFn = GC_ERROR(GENTL_CALL*)();
using GCRegisterEventFn = GC_ERROR(GENTL_CALL*)(EVENT_SRC_HANDLE, EVENT_TYPE, EVENT_HANDLE*);
using GCUnregisterEventFn = GC_ERROR(GENTL_CALL*)(EVENT_SRC_HANDLE, EVENT_TYPE);
using EventGetDataFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE, void*, size_t*, uint64_t);
using CorvaneEventsGetDataFn = GC_ERROR(GENTL_CALL*)(S_CORVANE_EVENT_GET_DATA_ENTRY*, size_t,
                                                     const uint64_t*);
using EventFlushFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE);
using EventKillFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE);
using CorvaneEventKillFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE);
using TLOpenFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE*);
using TLCloseFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE);
using TLGetInfoFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
using TLGetNumInterfacesFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, uint32_t*);
using TLGetInterfaceIDFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, uint32_t, char*, size_t*);
using TLGetInterfaceInfoFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, const char*, INTERFACE_INFO_CMD,
                                                   INFO_DATATYPE*, void*, size_t*);
using TLOpenInterfaceFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, const char*, IF_HANDLE*);
using TLUpdateInterfaceListFn = GC_ERROR(GENTL_CALL*)(TL_HANDLE, bool8_t*, uint64_t);
using IFCloseFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE);
using IFGetInfoFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*,
                                          size_t*);
using IFGetNumDevicesFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, uint32_t*);
using IFGetDeviceIDFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, uint32_t, char*, size_t*);
using IFUpdateDeviceListFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, bool8_t*, uint64_t);
using IFGetDeviceInfoFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, const char*, DEVICE_INFO_CMD,
                                                INFO_DATATYPE*, void*, size_t*);
using IFOpenDeviceFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, const char*, DEVICE_ACCESS_FLAGS,
                                             DEV_HANDLE*);
using DevGetPortFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, PORT_HANDLE*);
using DevGetNumDataStreamsFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, uint32_t*);
using DevGetDataStreamIDFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, uint32_t, char*, size_t*);
using DevOpenDataStreamFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, const char*, DS_HANDLE*);
using DevGetInfoFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, DEVICE_INFO_CMD, INFO_DATATYPE*, void*,
                                           size_t*);
using DevCloseFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE);
using DSAllocAndAnnounceBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, size_t, void*, BUFFER_HANDLE*);
using DSFlushQueueFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, ACQ_QUEUE_TYPE);
using DSStartAcquisitionFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, ACQ_START_FLAGS, uint64_t);
using DSStopAcquisitionFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, ACQ_STOP_FLAGS);
using DSGetInfoFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, STREAM_INFO_CMD, INFO_DATATYPE*, void*,
                                          size_t*);
using DSGetBufferIDFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, uint32_t, BUFFER_HANDLE*);
using DSCloseFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE);
using DSRevokeBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, BUFFER_HANDLE, void**, void**);
using DSQueueBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, BUFFER_HANDLE);
using DSGetBufferInfoFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, BUFFER_HANDLE, BUFFER_INFO_CMD,
                                                INFO_DATATYPE*, void*, size_t*);
using IFGetParentTLFn = GC_ERROR(GENTL_CALL*)(IF_HANDLE, TL_HANDLE*);
using DevGetParentIFFn = GC_ERROR(GENTL_CALL*)(DEV_HANDLE, IF_HANDLE*);
using DSGetParentDevFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, DEV_HANDLE*);
using GrabberTraceFn = int32_t(GENTL_CALL*)(char, uint64_t, const char*, const void*);
using GenapiSetStringFn = GC_ERROR(GENTL_CALL*)(void*, const char*, const char*);
using GenapiGetStringFn = GC_ERROR(GENTL_CALL*)(void*, const char*, char*, size_t*);
using GenapiGetIntegerFn = GC_ERROR(GENTL_CALL*)(void*, const char*, int64_t*);
using GenapiExecuteCommandFn = GC_ERROR(GENTL_CALL*)(void*, const char*);
using GenapiGetLastErrorFn = GC_ERROR(GENTL_CALL*)(void*, size_t*);

// The 82 producer names in binding order. X(name) for every one; the typed
// ones have a `<name>Fn` type above, the others are bound as UntypedEntry.
#define VANTIX_PRODUCER_ENTRY_POINTS(TYPED, UNTYPED) \
    TYPED(GCGetInfo)                                 \
    TYPED(GCGetLastError)                            \
    TYPED(GCInitLib)                                 \
    TYPED(GCCloseLib)                                \
    UNTYPED(GCReadPort)                              \
    UNTYPED(GCWritePort)                             \
    UNTYPED(GCGetPortURL)                            \
    UNTYPED(GCGetPortInfo)                           \
    TYPED(GCRegisterEvent)                           \
    TYPED(GCUnregisterEvent)                         \
    TYPED(EventGetData)                              \
    TYPED(CorvaneEventsGetData)                      \
    UNTYPED(EventGetDataInfo)                        \
    UNTYPED(EventGetInfo)                            \
    TYPED(EventFlush)                                \
    TYPED(EventKill)                                 \
    TYPED(CorvaneEventKill)                          \
    TYPED(TLOpen)                                    \
    TYPED(TLClose)                                   \
    TYPED(TLGetInfo)                                 \
    TYPED(TLGetNumInterfaces)                        \
    TYPED(TLGetInterfaceID)                          \
    TYPED(TLGetInterfaceInfo)                        \
    TYPED(TLOpenInterface)                           \
    TYPED(TLUpdateInterfaceList)                     \
    TYPED(IFClose)                                   \
    TYPED(IFGetInfo)                                 \
    TYPED(IFGetNumDevices)                           \
    TYPED(IFGetDeviceID)                             \
    TYPED(IFUpdateDeviceList)                        \
    TYPED(IFGetDeviceInfo)                           \
    TYPED(IFOpenDevice)                              \
    TYPED(DevGetPort)                                \
    TYPED(DevGetNumDataStreams)                      \
    TYPED(DevGetDataStreamID)                        \
    TYPED(DevOpenDataStream)                         \
    TYPED(DevGetInfo)                                \
    TYPED(DevClose)                                  \
    UNTYPED(DSAnnounceBuffer)                        \
    TYPED(DSAllocAndAnnounceBuffer)                  \
    UNTYPED(CorvaneDSAnnounceBusBuffer)              \
    TYPED(DSFlushQueue)                              \
    TYPED(DSStartAcquisition)                        \
    TYPED(DSStopAcquisition)                         \
    TYPED(DSGetInfo)                                 \
    TYPED(DSGetBufferID)                             \
    TYPED(DSClose)                                   \
    TYPED(DSRevokeBuffer)                            \
    TYPED(DSQueueBuffer)                             \
    TYPED(DSGetBufferInfo)                           \
    UNTYPED(GCGetNumPortURLs)                        \
    UNTYPED(GCGetPortURLInfo)                        \
    UNTYPED(GCReadPortStacked)                       \
    UNTYPED(GCWritePortStacked)                      \
    UNTYPED(DSGetBufferChunkData)                    \
    TYPED(IFGetParentTL)                             \
    TYPED(DevGetParentIF)                            \
    TYPED(DSGetParentDev)                            \
    UNTYPED(DSGetNumBufferParts)                     \
    UNTYPED(DSGetBufferPartInfo)                     \
    UNTYPED(TraceOutputString)                       \
    UNTYPED(TraceOutputStringEx)                     \
    TYPED(GrabberTrace)                              \
    TYPED(GenapiSetString)                           \
    TYPED(GenapiGetString)                           \
    UNTYPED(GenapiSetInteger)                        \
    TYPED(GenapiGetInteger)                          \
    UNTYPED(GenapiSetFloat)                          \
    UNTYPED(GenapiGetFloat)                          \
    TYPED(GenapiExecuteCommand)                      \
    UNTYPED(GenapiAttachEvent)                       \
    UNTYPED(GenapiRunScript)                         \
    UNTYPED(GenapiInterruptScript)                   \
    TYPED(GenapiGetLastError)                        \
    UNTYPED(ImageConvert)                            \
    UNTYPED(ImageGetPixelFormatValue)                \
    UNTYPED(ImageGetPixelFormat)                     \
    UNTYPED(ImageGetBytesPerPixel)                   \
    UNTYPED(ImageGetBitsPerPixel)                    \
    UNTYPED(ImageSaveToDisk)                         \
    UNTYPED(ImageGet)                                \
    UNTYPED(ImageRelease)
