// The eight event kinds, in kind order: a kind's position is its index and
// gives its filter bit. X(Kind, event type, source module, requested bytes,
// record layout): Kind##Data is the record, on##Kind##Event its callback; the
// producer is asked for the requested bytes of each event; the layout names
// what the record's trace shows (BUFFER, COUNTER or REMOTE).
//
// A list of names only, without includes: the trace catalogue expands it too.
#pragma once

#define VANTIX_EVENT_KINDS(X)                               \
    X(NewBuffer, EVENT_NEW_BUFFER, DataStream, 16, BUFFER)  \
    X(IoControl, 1001, Device, 24, COUNTER)                 \
    X(CycleControl, 1002, Device, 24, COUNTER)              \
    X(DataStream, 1003, DataStream, 24, COUNTER)            \
    X(CxpInterface, 1004, Device, 24, COUNTER)              \
    X(DeviceError, 1005, Device, 24, COUNTER)               \
    X(CxpDevice, 1006, Device, 24, COUNTER)                 \
    X(RemoteDevice, EVENT_REMOTE_DEVICE, Device, 1032, REMOTE)
