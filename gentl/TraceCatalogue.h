// The formats of every trace message of the system, one site type each. A
// site's identifier is fixed: four are given by the trace consumer, the others
// are the FNV-1a hash of their format text. The messages of the event kinds
// are formats of a kind's name; events/EventTraces.h makes their sites for
// every kind and holds the whole catalogue, which is also used to check that
// all identifiers are distinct.
#pragma once

#include "gentl/Trace.h"

// X(Name, level, letters, format, identifier or 0 for the hash of the format)
#define VANTIX_TRACE_CATALOGUE(X)                                                                  \
    X(Initialized, 'D', "s", "initialized %_", 0xb65e49d49aa2e475ull)                              \
    X(Closing, 'D', "s", "closing %_", 0x7cdfb054062362e5ull)                                      \
    X(GenTLConstructed, 'I', "ss", "GenTL::GenTL(%_, shared = %_)", 0x9ce5d9b74c4028b2ull)         \
    X(GenTLDestroyed, 'I', "s", "GenTL::~GenTL(shared = %_)", 0x22cb44fd2a8be3d3ull)               \
    X(RegistryTlOpen, 'I', "i+", "GenTL::tlOpen() // TL_HANDLE use count = %_", 0)                 \
    X(RegistryTlOpenInterface, 'I', "i+si+",                                                       \
      "GenTL::tlOpenInterface(TL_HANDLE tlh = %_, const std::string &ifID = %_) // IF_HANDLE use " \
      "count = %_",                                                                                \
      0)                                                                                           \
    X(RegistryIfOpenDevice, 'I', "i+sii",                                                          \
      "GenTL::ifOpenDevice(IF_HANDLE ifh = %_, const std::string &devID = %_, "                    \
      "DEVICE_ACCESS_FLAGS flags = %_) // DEV_HANDLE use count = %_",                              \
      0)                                                                                           \
    X(RegistryIfOpenDeviceConflict, 'E', "i+sii",                                                  \
      "GenTL::ifOpenDevice(IF_HANDLE ifh = %_, const std::string &devID = %_, "                    \
      "DEVICE_ACCESS_FLAGS flags = %_) // DEV_HANDLE already opened with different access flags "  \
      "(%_)",                                                                                      \
      0)                                                                                           \
    X(RegistryDevOpenDataStream, 'I', "i+si+",                                                     \
      "GenTL::devOpenDataStream(DEV_HANDLE devh = %_, const std::string &dsID = %_) // DS_HANDLE " \
      "use count = %_",                                                                            \
      0)                                                                                           \
    X(RegistryTlClose, 'I', "i+i+", "GenTL::tlClose(TL_HANDLE tlh = %_) // TL_HANDLE use count = %_", 0) \
    X(RegistryIfClose, 'I', "i+i+", "GenTL::ifClose(IF_HANDLE ifh = %_) // IF_HANDLE use count = %_", 0) \
    X(RegistryIfCloseUnknown, 'E', "i+", "GenTL::ifClose(IF_HANDLE ifh = %_) // IF_HANDLE is unknown", 0) \
    X(RegistryDevClose, 'I', "i+i+",                                                               \
      "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE use count = %_", 0)                     \
    X(RegistryDevCloseInvalid, 'E', "i+",                                                          \
      "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE is invalid", 0)                         \
    X(RegistryDevCloseUnknown, 'E', "i+",                                                          \
      "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE is unknown", 0)                         \
    X(RegistryDsClose, 'I', "i+i+", "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE use count = %_", 0) \
    X(RegistryDsCloseInvalid, 'E', "i+", "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE is invalid", 0) \
    X(RegistryDsCloseUnknown, 'E', "i+", "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE is unknown", 0) \
    X(SequencerCancel, 'D', "i", "EventSequencer: cancel(filter=0x%_)", 0)                         \
    X(SequencerNoEventData, 'E', "", "EventSequencer client_error: Grabber got no event data", 0)  \
    X(SequencerReconfiguring, 'D', "", "EventSequencer client_error: Grabber is reconfiguring", 0) \
    X(StartRecovery, 'W', "",                                                                      \
      "Could not execute AcquisitionStart, try and recover by executing AcquisitionStop and "      \
      "AcquisitionStart again...",                                                                 \
      0)                                                                                           \
    X(DefaultOnScriptUiCallback, 'W', "", "onScriptUiCallback default implementation", 0)

// The traces of one event kind, from its entry in the kind list
// (events/EventKindList.h).
// "on<Kind>Event default implementation" ('W')
#define VANTIX_DEFAULT_CALLBACK_TRACE(Kind, ...) \
    X(DefaultOn##Kind##Event, 'W', "", "on" #Kind "Event default implementation", 0)
// "Entering callback on<Kind>Event(data)", "Leaving callback on<Kind>Event(data)" ('I')
#define VANTIX_CALLBACK_TRACES(Kind, ...)                                                       \
    X(EnteringCallbackOn##Kind##Event, 'I', "", "Entering callback on" #Kind "Event(data)", 0) \
    X(LeavingCallbackOn##Kind##Event, 'I', "", "Leaving callback on" #Kind "Event(data)", 0)
// "Entering on<Kind>Event for hEvent = ... (event data timestamp = ...)", "Leaving ..." ('D')
#define VANTIX_HANDLER_TRACES(Kind, ...)                                                         \
    X(EnteringOn##Kind##Event, 'D', "i+i+",                                                   \
      "Entering on" #Kind "Event for hEvent = %_ (event data timestamp = %_)", 0)            \
    X(LeavingOn##Kind##Event, 'D', "i+", "Leaving on" #Kind "Event for hEvent = %_", 0)
// "<Kind>Data { ... }" ('V'): the fields that the kind's record layout shows.
#define VANTIX_RECORD_TRACE(Kind, Type, Source, Bytes, Layout) VANTIX_##Layout##_RECORD_TRACE(Kind)
#define VANTIX_BUFFER_RECORD_TRACE(Kind) \
    X(Kind##DataRecord, 'V', "i+i+", #Kind "Data { dsh, bh=%_, userPointer=%_, timestamp }", 0)
#define VANTIX_COUNTER_RECORD_TRACE(Kind)                                                         \
    X(Kind##DataRecord, 'V', "iiii",                                                               \
      #Kind "Data { timestamp, numid=0x%_, context1=0x%_, context2=0x%_, context3=0x%_ }", 0)
#define VANTIX_REMOTE_RECORD_TRACE(Kind) \
    X(Kind##DataRecord, 'V', "ii", #Kind "Data { timestamp, eventId=0x%_, %_-byte data }", 0)

// One site type, and its entry in the catalogue.
#define VANTIX_TRACE_SITE(Name, Level, Letters, Format, Id)                          \
    struct Name {                                                                    \
        static constexpr char level = Level;                                         \
        static constexpr std::string_view letters = Letters;                         \
        static constexpr std::string_view format = Format;                           \
        static constexpr uint64_t id = (Id) != 0 ? uint64_t{Id} : traceFormatId(Format); \
    };
#define VANTIX_CATALOGUE_ENTRY(Name, ...) CatalogueEntry{Name::level, Name::letters, Name::format, Name::id},

namespace Corvane::Traces {

VANTIX_TRACE_CATALOGUE(VANTIX_TRACE_SITE)

struct CatalogueEntry {
    char level;
    std::string_view letters;
    std::string_view format;
    uint64_t id;
};

}  // namespace Corvane::Traces
