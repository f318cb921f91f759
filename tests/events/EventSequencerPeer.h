// The tests' view of a sequencer: the steps of pop, driven one by one, and
// its state, read under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "events/EventSequencer.h"

namespace Corvane::Internal {

class EventSequencerPeer {
public:
    explicit EventSequencerPeer(EventSequencer& sequencer) : sequencer_(sequencer) {}

    void fetchEvents(uint64_t filter, const uint64_t* timeout) { sequencer_.fetchEvents(filter, timeout); }
    EventPtr takeOldest(uint64_t filter) { return sequencer_.takeOldest(filter); }

    uint64_t busyMask() {
        EventSequencer::Guard guard(sequencer_.lock_);
        return sequencer_.busy_;
    }
    uint64_t configurationDepth() {
        EventSequencer::Guard guard(sequencer_.lock_);
        return sequencer_.configuring_;
    }
    bool hasPending(size_t kindIndex) {
        EventSequencer::Guard guard(sequencer_.lock_);
        return kindIndex < eventKindCount && static_cast<bool>(sequencer_.pending_[kindIndex]);
    }
    EVENT_HANDLE registeredEvent(size_t kindIndex) {
        EventSequencer::Guard guard(sequencer_.lock_);
        return kindIndex < eventKindCount ? sequencer_.eventHandles_[kindIndex] : nullptr;
    }

private:
    EventSequencer& sequencer_;
};

}  // namespace Corvane::Internal
