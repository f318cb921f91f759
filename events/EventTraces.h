// The trace sites of every event kind, made from the kind list and the
// formats of gentl/TraceCatalogue.h, and the whole catalogue of the system's
// trace messages: the messages below the event layer first, then these.
#pragma once

#include "events/EventKindList.h"
#include "gentl/TraceCatalogue.h"

// X(Name, level, letters, format, identifier) for every trace of every kind.
#define VANTIX_EVENT_TRACES(X)                        \
    VANTIX_EVENT_KINDS(VANTIX_DEFAULT_CALLBACK_TRACE) \
    VANTIX_EVENT_KINDS(VANTIX_CALLBACK_TRACES)        \
    VANTIX_EVENT_KINDS(VANTIX_HANDLER_TRACES)         \
    VANTIX_EVENT_KINDS(VANTIX_RECORD_TRACE)

namespace Corvane::Traces {

#define X VANTIX_TRACE_SITE
VANTIX_EVENT_TRACES(X)
#undef X

// The whole catalogue, in the order above.
#define X VANTIX_CATALOGUE_ENTRY
inline constexpr CatalogueEntry catalogue[] = {VANTIX_TRACE_CATALOGUE(X) VANTIX_EVENT_TRACES(X)};
#undef X

}  // namespace Corvane::Traces
