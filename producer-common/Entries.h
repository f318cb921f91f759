// What a producer implements: one function per exported entry point, with
// the entry point's name and signature, in this namespace. The export table
// (Exports.cpp) forwards each exported name to it, so a producer that lacks
// one, or gives it another signature, fails to link.
#pragma once

#include "producer-common/EntryTypes.h"

namespace ProducerEntries {

#define PRODUCER_ENTRY(result, name, parameters, arguments) result name parameters;
#include "producer-common/EntryPoints.h"
#undef PRODUCER_ENTRY

}  // namespace ProducerEntries
