// A buffer delivered by a new-buffer event. It owns nothing: it names the
// buffer so that its information can be read and it can be queued again.
#pragma once

#include <cstdint>

#include "events/EventRecords.h"
#include "gentl/GenTL.h"
#include "grabber/GrabberBase.h"

namespace Corvane {

class AcquiredBuffer {
public:
    explicit AcquiredBuffer(const NewBufferData& data)
        : dsh(data.dsh), bh(data.bh), userPointer(data.userPointer), timestamp(data.timestamp) {}

    // Gives the buffer back to the producer's input queue; its memory must
    // not be used afterwards.
    void requeue(Internal::GrabberBase& grabber) const { grabber.genTL().dsQueueBuffer(dsh, bh); }

    // One item of buffer information, e.g. BUFFER_INFO_BASE as a pointer.
    template <typename T>
    T info(Internal::GrabberBase& grabber, BUFFER_INFO_CMD command) const {
        return grabber.genTL().dsGetBufferInfo<T>(dsh, bh, command);
    }

    DS_HANDLE dsh;
    BUFFER_HANDLE bh;
    void* userPointer;
    uint64_t timestamp;
};

}  // namespace Corvane
