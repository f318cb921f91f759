// The data records of the eight event kinds, laid out exactly as the
// producer delivers them (checked below). Each kind's fixed properties are in
// events/EventKindTraits.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gentl/ProducerApi.h"

namespace Corvane {

// Kind 0: a buffer was filled. Built from the 16 delivered bytes (buffer
// handle, user pointer) plus the stream it belongs to and its event time.
struct NewBufferData {
    DS_HANDLE dsh;
    BUFFER_HANDLE bh;
    void* userPointer;
    uint64_t timestamp;
};

// The shared 24-byte layout of kinds 1 to 6, filled entirely by the producer.
struct CounterEventLayout {
    uint64_t timestamp;
    uint32_t numid;
    uint32_t context1;
    uint32_t context2;
    uint32_t context3;
};

// Distinct types so that the per-kind code can tell them apart.
struct IoControlData : CounterEventLayout {};
struct CycleControlData : CounterEventLayout {};
struct DataStreamData : CounterEventLayout {};
struct CxpInterfaceData : CounterEventLayout {};
struct DeviceErrorData : CounterEventLayout {};
struct CxpDeviceData : CounterEventLayout {};

// Kind 7: an event of the camera, with its payload.
struct RemoteDeviceData {
    uint64_t timestamp;
    uint32_t reserved;  // copied as delivered, never interpreted
    uint32_t eventId;
    uint32_t size;      // valid bytes in data
    uint8_t data[1012];
};

static_assert(sizeof(NewBufferData) == 32);
static_assert(offsetof(NewBufferData, dsh) == 0 && offsetof(NewBufferData, bh) == 8 &&
              offsetof(NewBufferData, userPointer) == 16 && offsetof(NewBufferData, timestamp) == 24);
static_assert(sizeof(CounterEventLayout) == 24);
static_assert(offsetof(CounterEventLayout, timestamp) == 0 && offsetof(CounterEventLayout, numid) == 8 &&
              offsetof(CounterEventLayout, context1) == 12 && offsetof(CounterEventLayout, context2) == 16 &&
              offsetof(CounterEventLayout, context3) == 20);
static_assert(sizeof(IoControlData) == 24 && sizeof(CycleControlData) == 24 && sizeof(DataStreamData) == 24 &&
              sizeof(CxpInterfaceData) == 24 && sizeof(DeviceErrorData) == 24 && sizeof(CxpDeviceData) == 24);
static_assert(std::is_standard_layout_v<IoControlData> && std::is_trivially_copyable_v<IoControlData>);
static_assert(sizeof(RemoteDeviceData) == 1032);
static_assert(offsetof(RemoteDeviceData, timestamp) == 0 && offsetof(RemoteDeviceData, reserved) == 8 &&
              offsetof(RemoteDeviceData, eventId) == 12 && offsetof(RemoteDeviceData, size) == 16 &&
              offsetof(RemoteDeviceData, data) == 20);
static_assert(std::is_trivially_copyable_v<RemoteDeviceData>);
static_assert(sizeof(S_CORVANE_EVENT_GET_DATA_ENTRY) == 32);

}  // namespace Corvane
