// GenTL::processEvent: the delivered bytes of one event become a record,
// which is traced and handed to a callbacks object.
#pragma once

#include <cstring>

#include "events/EventKinds.h"
#include "gentl/GenTL.h"

namespace Corvane {

namespace Internal {

// Kinds 1 to 7 arrive as their record, byte for byte. The buffer handed to
// the producer always holds the kind's full size, so the copy stays inside it.
template <typename Record>
Record readRecord(GenTL&, void*, const void* data) {
    Record record;
    std::memcpy(&record, data, sizeof record);
    return record;
}

// Kind 0 arrives as buffer handle and user pointer; the time comes from the
// producer's buffer information.
template <>
inline NewBufferData readRecord<NewBufferData>(GenTL& gentl, void* module, const void* data) {
    NewBufferData record{};
    record.dsh = module;
    std::memcpy(&record.bh, data, sizeof record.bh);
    std::memcpy(&record.userPointer, static_cast<const unsigned char*>(data) + sizeof record.bh,
                sizeof record.userPointer);
    record.timestamp = gentl.dsGetBufferInfo<uint64_t>(record.dsh, record.bh, BUFFER_INFO_EVENT_TIMESTAMP);
    return record;
}

}  // namespace Internal

template <typename Record>
void GenTL::processEvent(Internal::GrabberCallbacks& callbacks, void* module, EVENT_HANDLE event,
                         const void* data, size_t /*size: the record's own size is used*/) {
    using Glue = Internal::KindGlue<Record>;
    const Record record = Internal::readRecord<Record>(*this, module, data);
    trace<typename Glue::Entering>(logger(), event, record.timestamp);
    Internal::traceRecord(logger(), record);
    (callbacks.*Glue::callback)(record);
    trace<typename Glue::Leaving>(logger(), event);
}

}  // namespace Corvane
