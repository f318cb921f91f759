// Per-kind glue written once for all eight kinds: the callback operation of a
// record type, its trace sites, and the list of record types in kind order.
#pragma once

#include <tuple>

#include "events/EventRecords.h"
#include "events/GrabberCallbacks.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane::Internal {

// Declared without a definition, so using the glue of a record type that has no specialization
// stops the build.
template <typename Record>
struct KindGlue;

// The callback is a pointer to a virtual member: called on a GrabberCallbacks object, it runs that
// object's own override, whether it stores the record or handles it.
#define VANTIX_KIND_GLUE(Kind)                                                         \
    template <>                                                                        \
    struct KindGlue<Kind##Data> {                                                      \
        static constexpr auto callback = &GrabberCallbacks::on##Kind##Event;           \
        using Entering = Traces::EnteringOn##Kind##Event;                              \
        using Leaving = Traces::LeavingOn##Kind##Event;                                \
        using EnteringCallback = Traces::EnteringCallbackOn##Kind##Event;              \
        using LeavingCallback = Traces::LeavingCallbackOn##Kind##Event;                \
        using DefaultCallback = Traces::DefaultOn##Kind##Event;                        \
    };
VANTIX_EVENT_KINDS(VANTIX_KIND_GLUE)
#undef VANTIX_KIND_GLUE

#define VANTIX_RECORD_TYPE(Kind) Kind##Data,
using EventRecordTypes = std::tuple<VANTIX_EVENT_KINDS(VANTIX_RECORD_TYPE) void>;
#undef VANTIX_RECORD_TYPE

// The record type of kind index k.
template <size_t Index>
using EventRecordOf = std::tuple_element_t<Index, EventRecordTypes>;

// Each record type is followed by a comma, and the closing void takes the place after the last
// one. Eight kinds thus give nine elements, and index 8 is not a record.
static_assert(std::tuple_size_v<EventRecordTypes> == eventKindCount + 1);
// Going from index to record type and back must give the same index; this is checked at both ends
// of the order.
static_assert(EventKind<EventRecordOf<7>>::index == 7 && EventKind<EventRecordOf<0>>::index == 0);

// The record traces: what each kind shows of its fields.
inline void traceRecord(const TraceSink* logger, const NewBufferData& r) {
    trace<Traces::NewBufferDataRecord>(logger, r.bh, r.userPointer);
}
// The record types add no fields of their own, so one body reads numid and the contexts from the
// shared base, while the distinct types select the overload and its trace site.
#define VANTIX_COUNTER_RECORD(Kind)                                                              \
    inline void traceRecord(const TraceSink* logger, const Kind##Data& r) {                      \
        trace<Traces::Kind##DataRecord>(logger, r.numid, r.context1, r.context2, r.context3);    \
    }
VANTIX_COUNTER_RECORD(IoControl)
VANTIX_COUNTER_RECORD(CycleControl)
VANTIX_COUNTER_RECORD(DataStream)
VANTIX_COUNTER_RECORD(CxpInterface)
VANTIX_COUNTER_RECORD(DeviceError)
VANTIX_COUNTER_RECORD(CxpDevice)
#undef VANTIX_COUNTER_RECORD
inline void traceRecord(const TraceSink* logger, const RemoteDeviceData& r) {
    // Only the payload's size is traced, not its bytes.
    trace<Traces::RemoteDeviceDataRecord>(logger, r.eventId, r.size);
}

}  // namespace Corvane::Internal
