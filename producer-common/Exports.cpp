// The export table: every name of EntryPoints.h, exported with C linkage and
// the GenTL calling convention, forwarding to the producer's implementation.
// Built into each producer module.
#include <algorithm>
#include <string_view>

#include "platform/Export.h"
#include "producer-common/Entries.h"

extern "C" {

#define PRODUCER_ENTRY(result, name, parameters, arguments) \
    VANTIX_PRODUCER_EXPORT result GENTL_CALL name parameters { return ProducerEntries::name arguments; }
#include "producer-common/EntryPoints.h"
#undef PRODUCER_ENTRY

}  // extern "C"

#ifndef PRODUCER_WITHOUT_IMAGE_RELEASE
namespace {

// The list here and the library's binding list name the same entry points in
// the same order.
constexpr std::string_view exported[] = {
#define PRODUCER_ENTRY(result, name, parameters, arguments) #name,
#include "producer-common/EntryPoints.h"
#undef PRODUCER_ENTRY
};
#define PRODUCER_BOUND_NAME(name) #name,
constexpr std::string_view bound[] = {VANTIX_PRODUCER_ENTRY_POINTS(PRODUCER_BOUND_NAME, PRODUCER_BOUND_NAME)};
#undef PRODUCER_BOUND_NAME
static_assert(std::ranges::equal(exported, bound), "EntryPoints.h differs from the library's binding list");

}  // namespace
#endif
