// The fixed properties of every event kind, written once for all eight from
// the kind list: index and filter bit, the event type it is registered under,
// the module it is registered on, how many bytes the producer is asked for,
// its callback and its trace sites; and the list of record types in kind order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "events/EventKindList.h"
#include "events/EventRecords.h"
#include "events/EventTraces.h"
#include "events/GrabberCallbacks.h"
#include "gentl/ProducerApi.h"
#include "gentl/Trace.h"

namespace Corvane {

enum class EventSource { Device, DataStream };

namespace Internal {

// Each kind's index: its position in the kind list.
enum KindIndex : size_t {
#define VANTIX_KIND_INDEX(Kind, ...) Kind##Index,
    VANTIX_EVENT_KINDS(VANTIX_KIND_INDEX)
#undef VANTIX_KIND_INDEX
    kindIndexEnd
};

}  // namespace Internal

template <typename Record>
struct EventKind;

#define VANTIX_EVENT_KIND(Kind, Type, Source, Bytes, Layout)                      \
    template <>                                                                   \
    struct EventKind<Kind##Data> {                                                \
        static constexpr size_t index = Internal::Kind##Index;                    \
        static constexpr uint64_t filterBit = uint64_t{1} << index;               \
        static constexpr EVENT_TYPE eventType = Type;                             \
        static constexpr EventSource source = EventSource::Source;                \
        static constexpr size_t requestedBytes = Bytes;                           \
        static constexpr auto callback = &Internal::GrabberCallbacks::on##Kind##Event; \
        using Entering = Traces::EnteringOn##Kind##Event;                         \
        using Leaving = Traces::LeavingOn##Kind##Event;                           \
        using EnteringCallback = Traces::EnteringCallbackOn##Kind##Event;         \
        using LeavingCallback = Traces::LeavingCallbackOn##Kind##Event;           \
        using DefaultCallback = Traces::DefaultOn##Kind##Event;                   \
        using RecordTrace = Traces::Kind##DataRecord;                             \
    };
VANTIX_EVENT_KINDS(VANTIX_EVENT_KIND)
#undef VANTIX_EVENT_KIND

inline constexpr size_t eventKindCount = Internal::kindIndexEnd;
inline constexpr uint64_t newBufferFilter = EventKind<NewBufferData>::filterBit;
inline constexpr uint64_t allEventsFilter = ~uint64_t{0};
// Room for the largest delivery of any kind.
#define VANTIX_REQUESTED_BYTES(Kind, Type, Source, Bytes, Layout) size_t{Bytes},
inline constexpr size_t largestEventBytes = std::max({VANTIX_EVENT_KINDS(VANTIX_REQUESTED_BYTES)});
#undef VANTIX_REQUESTED_BYTES

namespace Internal {

#define VANTIX_RECORD_TYPE(Kind, ...) Kind##Data,
using EventRecordTypes = std::tuple<VANTIX_EVENT_KINDS(VANTIX_RECORD_TYPE) void>;
#undef VANTIX_RECORD_TYPE

// The record type of kind index k.
template <size_t Index>
using EventRecordOf = std::tuple_element_t<Index, EventRecordTypes>;

static_assert(eventKindCount == 8 && largestEventBytes == sizeof(RemoteDeviceData));
static_assert(std::tuple_size_v<EventRecordTypes> == eventKindCount + 1);
static_assert(EventKind<EventRecordOf<7>>::index == 7 && EventKind<EventRecordOf<0>>::index == 0);

// The record trace: what each record layout shows of its fields.
template <typename Record>
void traceRecord(const TraceSink* logger, const Record& r) {
    using Site = typename EventKind<Record>::RecordTrace;
    if constexpr (std::is_same_v<Record, NewBufferData>) {
        trace<Site>(logger, r.bh, r.userPointer);
    } else if constexpr (std::is_same_v<Record, RemoteDeviceData>) {
        trace<Site>(logger, r.eventId, r.size);
    } else {
        static_assert(std::is_base_of_v<CounterEventLayout, Record>);
        trace<Site>(logger, r.numid, r.context1, r.context2, r.context3);
    }
}

}  // namespace Internal

}  // namespace Corvane
