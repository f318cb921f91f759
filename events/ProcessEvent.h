// GenTL::processEvent: the delivered bytes of one event become a record,
// which is traced and handed to a callbacks object.
#pragma once

#include <algorithm>
#include <cstring>

#include "events/EventKindTraits.h"
#include "gentl/GenTL.h"

namespace Corvane {

namespace Internal {

// The delivered bytes, at most `size` of them: a short delivery leaves the
// rest zero instead of reading past what the producer wrote.
inline void copyDelivered(void* target, size_t capacity, const void* data, size_t size) {
    std::memset(target, 0, capacity);
    std::memcpy(target, data, std::min(size, capacity));
}

// Kinds 1 to 7 arrive as their record, byte for byte.
template <typename Record>
Record readRecord(GenTL&, void*, const void* data, size_t size) {
    Record record;
    copyDelivered(&record, sizeof record, data, size);
    return record;
}

// Kind 0 arrives as buffer handle and user pointer; the time comes from the
// producer's buffer information.
template <>
inline NewBufferData readRecord<NewBufferData>(GenTL& gentl, void* module, const void* data, size_t size) {
    struct Delivered {
        BUFFER_HANDLE bh;
        void* userPointer;
    } delivered;
    static_assert(sizeof delivered == EventKind<NewBufferData>::requestedBytes);
    copyDelivered(&delivered, sizeof delivered, data, size);
    NewBufferData record{};
    record.dsh = module;
    record.bh = delivered.bh;
    record.userPointer = delivered.userPointer;
    try {
        record.timestamp = gentl.dsGetBufferInfo<uint64_t>(record.dsh, record.bh, BUFFER_INFO_EVENT_TIMESTAMP);
    } catch (...) {
        // No record leaves for this buffer, so no one else could give it back:
        // it returns to the producer's queue here. If that is refused too, the
        // next acquisition start queues it again.
        try {
            gentl.dsQueueBuffer(record.dsh, record.bh);
        } catch (...) {
        }
        throw;
    }
    return record;
}

}  // namespace Internal

template <typename Record>
void GenTL::processEvent(Internal::GrabberCallbacks& callbacks, void* module, EVENT_HANDLE event,
                         const void* data, size_t size) {
    using Glue = EventKind<Record>;
    const Record record = Internal::readRecord<Record>(*this, module, data, size);
    trace<typename Glue::Entering>(logger(), event, record.timestamp);
    Internal::traceRecord(logger(), record);
    (callbacks.*Glue::callback)(record);
    trace<typename Glue::Leaving>(logger(), event);
}

}  // namespace Corvane
