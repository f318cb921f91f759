/*
 * Turns the producer's queued events into at most one pending event per kind and hands them out
 * oldest first. A pop marks its kinds busy, fetches without waiting, and fetches again with the
 * timeout only if nothing was there. Fetched bytes pass through processEvent, which calls back
 * into this same object, and the storing callbacks fill the pending slots that takeOldest empties.
 * After a successful popEvent the busy bits stay set until its caller clears them. Cancelling and
 * configuration mode rely on those bits to know when a pop has left.
 */
#include "events/EventSequencer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "events/ProcessEvent.h"
#include "gentl/TraceCatalogue.h"

namespace Corvane::Internal {

namespace {

// The per-kind step of fetchEvents, one entry per kind index.
using Processor = void (*)(GenTL&, GrabberCallbacks&, void*, EVENT_HANDLE, const void*, size_t);

// Turns a kind index known only at run time into a call for the matching record type: one lambda
// without captures per index, each convertible to a plain function pointer.
template <size_t... Index>
constexpr std::array<Processor, eventKindCount> makeProcessors(std::index_sequence<Index...>) {
    return {[](GenTL& gentl, GrabberCallbacks& callbacks, void* module, EVENT_HANDLE event, const void* data,
               size_t size) { gentl.processEvent<EventRecordOf<Index>>(callbacks, module, event, data, size); }...};
}

template <size_t... Index>
constexpr std::array<size_t, eventKindCount> makeRequestedBytes(std::index_sequence<Index...>) {
    return {EventKind<EventRecordOf<Index>>::requestedBytes...};
}

constexpr auto processors = makeProcessors(std::make_index_sequence<eventKindCount>{});
constexpr auto requestedBytes = makeRequestedBytes(std::make_index_sequence<eventKindCount>{});

constexpr uint64_t bitOf(size_t kindIndex) { return uint64_t{1} << kindIndex; }

// The longest pause between two kills of a cancel.
constexpr uint32_t longestCancelPauseMilliseconds = 64;

}  // namespace

// Both objects are kept by reference and must outlive the sequencer; the callbacks object is also
// passed to every event stored here.
EventSequencer::EventSequencer(GenTL& gentl, GrabberCallbacks& callbacks) : gentl_(gentl), callbacks_(callbacks) {}

EventSequencer::~EventSequencer() {
    try {
        reset();
    } catch (...) {
        // Outside configuration mode there is nothing to reset; the pending
        // events go with their slots.
    }
}

// One registered kind is enough, but one busy kind refuses the whole filter. With busy_ at 0x80,
// filter 0x01 can pass while 0x81 is refused.
void EventSequencer::checkFilter(uint64_t filter) {
    Guard guard(lock_);
    if ((filter & busy_) != 0) throw client_error("Grabber is busy in another thread");
    for (size_t k = 0; k < eventKindCount; ++k) {
        if ((filter & bitOf(k)) != 0 && eventHandles_[k] != nullptr) return;
    }
    throw client_error("Grabber has no registered event for this filter");
}

void EventSequencer::fetchEvents(uint64_t filter, const uint64_t* timeout) {
    // One buffer per kind, each large enough for the kind's delivery.
    struct Request {
        alignas(8) unsigned char bytes[largestEventBytes];
        size_t size;
        int entry;  // position in the entry list, -1: not asked for
    };
    std::array<Request, eventKindCount> requests;
    std::array<S_CORVANE_EVENT_GET_DATA_ENTRY, eventKindCount> entries{};
    size_t count = 0;

    // Entries are filled from the highest kind down, so their order differs from the kind order:
    // for kinds 0 and 7, kind 7 gets entry 0 and kind 0 entry 1. The entry field keeps the link
    // for the way back.
    for (size_t k = eventKindCount; k-- > 0;) {
        requests[k].entry = -1;
        if ((filter & bitOf(k)) == 0) continue;
        Guard guard(lock_);
        // A kind that still has a pending event is not asked for, since storing a new record would
        // replace the one not yet taken.
        if (pending_[k] || eventHandles_[k] == nullptr) continue;
        requests[k].size = requestedBytes[k];
        std::memset(requests[k].bytes, 0, sizeof requests[k].bytes);
        entries[count] = {eventHandles_[k], requests[k].bytes, &requests[k].size, 0, 0};
        requests[k].entry = static_cast<int>(count++);
    }
    {
        Guard guard(lock_);
        // Checked after the caller has set its busy bits, while configure raises the depth before
        // it cancels. Whichever comes first, either this pop sees the depth and leaves, or the
        // cancel sees the pop and waits for it.
        if (configuring_ != 0) {
            trace<Traces::SequencerReconfiguring>(gentl_.logger());
            throw client_error("Grabber is reconfiguring");
        }
    }
    if (count == 0) return;
    // The lock is free during this call, so that other threads can send a kill. The entries point
    // into requests, which must stay in place until the data is processed.
    gentl_.corvaneEventsGetData(std::span(entries.data(), count), timeout);
    for (size_t k = 0; k < eventKindCount; ++k) {
        if (requests[k].entry < 0 || entries[static_cast<size_t>(requests[k].entry)].received == 0) continue;
        Guard guard(lock_);
        // processEvent ends in this object's store, which takes the lock again; this works only
        // because the lock is recursive.
        processors[k](gentl_, *this, moduleHandles_[k], eventHandles_[k], requests[k].bytes, requests[k].size);
    }
}

EventPtr EventSequencer::takeOldest(uint64_t filter) {
    Guard guard(lock_);
    int chosen = -1;
    for (size_t k = 0; k < eventKindCount; ++k) {
        if ((filter & bitOf(k)) == 0 || !pending_[k]) continue;
        // The strict comparison lets the lower kind index win a tie: with kinds 1 and 3 both at
        // time 500, kind 1 is taken first.
        if (chosen < 0 || pending_[k]->timestamp < pending_[static_cast<size_t>(chosen)]->timestamp) {
            chosen = static_cast<int>(k);
        }
    }
    if (chosen < 0) return {};
    return std::exchange(pending_[static_cast<size_t>(chosen)], EventPtr{});
}

EventPtr EventSequencer::popEvent(uint64_t filter, const uint64_t* timeout, bool* waited) {
    {
        Guard guard(lock_);
        // Checking and marking share one guard, so two threads cannot both claim a kind. A refusal
        // is thrown before the try block, which leaves the other pop's busy bits alone.
        checkFilter(filter);
        busy_ |= filter;
    }
    try {
        fetchEvents(filter, nullptr);
        EventPtr event = takeOldest(filter);
        if (waited != nullptr) *waited = !event;
        if (timeout == nullptr) return event;
        if (!event) {
            fetchEvents(filter, timeout);
            event = takeOldest(filter);
        }
        if (!event) {
            trace<Traces::SequencerNoEventData>(gentl_.logger());
            throw client_error("Grabber got no event data");
        }
        return event;
    } catch (...) {
        // The caller clears the bits only after a normal return; without this, a failed pop would
        // leave its kinds refused and a cancel waiting forever.
        clearBusy(filter);
        throw;
    }
}

bool EventSequencer::popInProgress() {
    Guard guard(lock_);
    return busy_ != 0;
}

void EventSequencer::clearBusy(uint64_t filter) {
    Guard guard(lock_);
    busy_ &= ~filter;
}

void EventSequencer::cancel(uint64_t filter) {
    trace<Traces::SequencerCancel>(gentl_.logger(), static_cast<uint32_t>(filter));
    // A kill that reaches the producer before the pop has started waiting is
    // lost, so kill again until every concerned pop has left: at once the
    // first time, then after a pause that doubles, so that a kill the
    // producer keeps refusing is not repeated in a spin.
    uint32_t pause = 0;
    for (;;) {
        {
            Guard guard(lock_);
            if ((filter & busy_) == 0) return;
            killBusy();
        }
        // Sleeps with the lock released, because the pop needs it to clear its busy bits. The
        // pauses run 0, 1, 2, 4 and so on up to 64 milliseconds.
        Platform::sleepMilliseconds(pause);
        pause = pause == 0 ? 1 : std::min<uint32_t>(pause * 2, longestCancelPauseMilliseconds);
    }
}

void EventSequencer::kill(uint64_t filter) {
    Guard guard(lock_);
    if ((filter & busy_) != 0) killBusy();
}

void EventSequencer::killBusy() {
    for (size_t k = 0; k < eventKindCount; ++k) {
        if ((busy_ & bitOf(k)) == 0 || eventHandles_[k] == nullptr) continue;
        try {
            // A refused kill must not keep the remaining kinds from getting theirs.
            gentl_.corvaneEventKill(eventHandles_[k]);
        } catch (...) {
            // A caller that must see the pop leave asks again.
        }
    }
}

void EventSequencer::configure(bool enter) {
    if (!enter) {
        Guard guard(lock_);
        // One leave too many would wrap the depth and hold off every pop.
        if (configuring_ == 0) throw client_error("Not in configuration mode");
        --configuring_;
        return;
    }
    bool outermost;
    {
        Guard guard(lock_);
        outermost = configuring_++ == 0;
    }
    // Called after the guard has ended: a lock still held here would keep the pops from leaving,
    // and cancel would never return.
    if (outermost) cancel(allEventsFilter);
}

void EventSequencer::reset() {
    Guard guard(lock_);
    if (configuring_ == 0) throw client_error("Not in configuration mode");
    for (size_t k = 0; k < eventKindCount; ++k) {
        // The handles are only forgotten here, not unregistered with the producer.
        moduleHandles_[k] = nullptr;
        eventHandles_[k] = nullptr;
        pending_[k].reset();
    }
}

#define VANTIX_STORING_CALLBACK(Kind, ...) \
    void EventSequencer::on##Kind##Event(const Kind##Data& data) { store(data); }
VANTIX_EVENT_KINDS(VANTIX_STORING_CALLBACK)
#undef VANTIX_STORING_CALLBACK
int32_t EventSequencer::onScriptUiCallback(int32_t, const char*, void*) { return 3; }

}  // namespace Corvane::Internal
