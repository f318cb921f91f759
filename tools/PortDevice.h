// A GenTL port as an Aravis device: Aravis's GenICam implementation builds
// its feature nodes from a module's XML and reads and writes their
// registers through GCReadPort and GCWritePort, as a standard consumer's
// GenApi does.
#pragma once

#include <arv.h>

#include <cstdint>

#include "gentl/ProducerApi.h"

namespace InfoTool {

using GCReadPortFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint64_t, void*, size_t*);
using GCWritePortFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint64_t, const void*, size_t*);

// A new device (one reference, the caller's) over `port`.
ArvDevice* newPortDevice(PORT_HANDLE port, GCReadPortFn read, GCWritePortFn write);

}  // namespace InfoTool
