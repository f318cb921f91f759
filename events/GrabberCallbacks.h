// The interface through which event records are delivered, one operation per
// kind in kind order. The grabber implements it with default bodies; the
// sequencer implements it to store what it receives.
#pragma once

#include <cstdint>

#include "events/EventKindList.h"
#include "events/EventRecords.h"

// The declarations of the nine callbacks in a class that implements them.
#define VANTIX_EVENT_CALLBACK_OVERRIDE(Kind, ...) void on##Kind##Event(const Kind##Data& data) override;
#define VANTIX_GRABBER_CALLBACK_OVERRIDES                    \
    VANTIX_EVENT_KINDS(VANTIX_EVENT_CALLBACK_OVERRIDE)       \
    int32_t onScriptUiCallback(int32_t request, const char* text, void* context) override;

namespace Corvane::Internal {

class GrabberCallbacks {
public:
    virtual ~GrabberCallbacks() = default;
#define VANTIX_EVENT_CALLBACK(Kind, ...) virtual void on##Kind##Event(const Kind##Data& data) = 0;
    VANTIX_EVENT_KINDS(VANTIX_EVENT_CALLBACK)
#undef VANTIX_EVENT_CALLBACK
    // A request of a card script's user interface; nothing in the system
    // raises it.
    virtual int32_t onScriptUiCallback(int32_t request, const char* text, void* context) = 0;
};

}  // namespace Corvane::Internal
