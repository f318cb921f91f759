// Received events kept by the sequencer until a pop takes them: one object
// per event, holding a copy of its record and the callbacks it belongs to.
#pragma once

#include <cstdint>
#include <memory>

#include "events/EventKindTraits.h"
#include "gentl/Errors.h"
#include "gentl/GenTL.h"
#include "gentl/Trace.h"

namespace Corvane::Internal {

class EventBase {
public:
    EventBase(uint64_t kindFilterBit, uint64_t eventTimestamp)
        : filterBit(kindFilterBit), timestamp(eventTimestamp) {}
    virtual ~EventBase() = default;
    // Delivers the stored record to its callbacks (traces through gentl).
    virtual void invoke(GenTL& gentl) = 0;

    uint64_t filterBit;
    uint64_t timestamp;
};

template <typename Record>
class Event : public EventBase {
public:
    Event(GrabberCallbacks& userCallbacks, const Record& record)
        : EventBase(EventKind<Record>::filterBit, record.timestamp), callbacks(userCallbacks), data(record) {}

    void invoke(GenTL& gentl) override {
        using Glue = EventKind<Record>;
        trace<typename Glue::EnteringCallback>(gentl.logger());
        (callbacks.*Glue::callback)(data);
        trace<typename Glue::LeavingCallback>(gentl.logger());
    }

    GrabberCallbacks& callbacks;
    Record data;
};

// The single owner of an event taken out of the sequencer.
class EventPtr {
public:
    EventPtr() = default;
    explicit EventPtr(std::unique_ptr<EventBase> event) : event_(std::move(event)) {}

    explicit operator bool() const { return event_ != nullptr; }
    EventBase* get() const { return event_.get(); }
    EventBase* operator->() const { return event_.get(); }
    void reset() { event_.reset(); }

    // The stored event as the Event of Record; refuses an event of another kind.
    template <typename Record>
    Event<Record>& as() const {
        auto* typed = dynamic_cast<Event<Record>*>(event_.get());
        if (typed == nullptr) throw client_error("EventPtr bad cast");
        return *typed;
    }

private:
    std::unique_ptr<EventBase> event_;
};

}  // namespace Corvane::Internal
