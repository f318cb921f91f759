// On-demand event processing: a caller's thread asks for the next event with
// pop and waits inside the producer; other threads may cancel that wait or
// hold every pop off while registrations change (configuration mode).
//
// The sequencer's lock is never held while the producer waits. A grabber
// that holds its own lock takes it before this one.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "events/Event.h"
#include "events/EventKindTraits.h"
#include "events/GrabberCallbacks.h"
#include "gentl/GenTL.h"
#include "platform/Platform.h"

namespace Corvane::Internal {

class EventSequencer : public GrabberCallbacks {
public:
    EventSequencer(GenTL& gentl, GrabberCallbacks& callbacks);
    ~EventSequencer() override;
    EventSequencer(const EventSequencer&) = delete;
    EventSequencer& operator=(const EventSequencer&) = delete;

    // The oldest event of Record's kind: a pending one, one the producer
    // already holds, or else the next one within timeout (GENTL_INFINITE: no
    // limit). Refused while another pop waits for the same kind. *waited,
    // when asked for, tells whether the event came from the wait (none was
    // there before) or was there already, so that others may be too.
    template <typename Record>
    Record pop(uint64_t timeout, bool* waited = nullptr);
    // Without waiting: the oldest event of Record's kind that is pending or
    // that the producer already holds; none when there is none.
    template <typename Record>
    std::optional<Record> popReady();

    // Aborts every pop in progress on the kinds of filter and returns once
    // they have all left.
    void cancel(uint64_t filter);
    // Asks every pop in progress on the kinds of filter to end, and returns
    // at once; a pop that has not begun to wait yet is not reached.
    void kill(uint64_t filter);
    // Enters (true) or leaves (false) configuration mode; scopes nest, and
    // only the outermost entry cancels waiting pops.
    void configure(bool enter);
    // Forgets every registration and pending event; only in configuration mode.
    void reset();
    // Whether a pop of any kind is in progress: a stop cancels only then.
    bool popInProgress();

    template <typename Record>
    void registerEvent(void* module, EVENT_HANDLE event);
    // Drops the pending event of Record's kind and the producer's queued data.
    template <typename Record>
    void flushEvent(EVENT_HANDLE event);

    // Storing callbacks: each received record becomes the kind's pending event.
    VANTIX_GRABBER_CALLBACK_OVERRIDES

private:
    // The tests' view of the steps and the state (tests/events).
    friend class EventSequencerPeer;

    using Guard = std::lock_guard<Platform::RecursiveLock>;

    // The steps of pop. checkFilter is called with lock_ held.
    void checkFilter(uint64_t filter);
    void fetchEvents(uint64_t filter, const uint64_t* timeout);
    EventPtr takeOldest(uint64_t filter);
    // Steps 1 to 3 of pop: an event of filter's kinds, busy set meanwhile.
    // A null timeout: no wait, and an empty result when nothing is there.
    EventPtr popEvent(uint64_t filter, const uint64_t* timeout, bool* waited);
    void clearBusy(uint64_t filter);
    // One kill for each kind a pop is in progress on; called with lock_ held.
    void killBusy();
    template <typename Record>
    void store(const Record& data);

    GenTL& gentl_;
    GrabberCallbacks& callbacks_;
    Platform::RecursiveLock lock_;
    uint64_t configuring_ = 0;
    uint64_t busy_ = 0;
    std::array<void*, eventKindCount> moduleHandles_{};
    std::array<EVENT_HANDLE, eventKindCount> eventHandles_{};
    std::array<EventPtr, eventKindCount> pending_{};
};

template <typename Record>
Record EventSequencer::pop(uint64_t timeout, bool* waited) {
    constexpr uint64_t filter = EventKind<Record>::filterBit;
    EventPtr event = popEvent(filter, &timeout, waited);
    Guard guard(lock_);
    busy_ &= ~filter;
    return event.as<Record>().data;
}

template <typename Record>
std::optional<Record> EventSequencer::popReady() {
    constexpr uint64_t filter = EventKind<Record>::filterBit;
    EventPtr event = popEvent(filter, nullptr, nullptr);
    Guard guard(lock_);
    busy_ &= ~filter;
    if (!event) return std::nullopt;
    return event.as<Record>().data;
}

template <typename Record>
void EventSequencer::registerEvent(void* module, EVENT_HANDLE event) {
    constexpr size_t k = EventKind<Record>::index;
    Guard guard(lock_);
    if (configuring_ == 0) throw client_error("Not in configuration mode");
    pending_[k].reset();
    moduleHandles_[k] = module;
    eventHandles_[k] = event;
}

template <typename Record>
void EventSequencer::flushEvent(EVENT_HANDLE event) {
    Guard guard(lock_);
    pending_[EventKind<Record>::index].reset();
    gentl_.eventFlush(event);
}

template <typename Record>
void EventSequencer::store(const Record& data) {
    Guard guard(lock_);
    pending_[EventKind<Record>::index] = EventPtr(std::make_unique<Event<Record>>(callbacks_, data));
}

}  // namespace Corvane::Internal
