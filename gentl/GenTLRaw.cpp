#include "gentl/GenTLRaw.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "gentl/Errors.h"
#include "platform/Platform.h"
#include "platform/SharedObjectCheck.h"

namespace Corvane::Internal {

namespace {

// Symbol addresses are object pointers; the entry points are function
// pointers of the same size. Copying the bits avoids a conditionally
// supported cast.
template <typename Entry>
void bindEntry(Entry& entry, void* address) {
    static_assert(sizeof(Entry) == sizeof(void*));
    std::memcpy(&entry, &address, sizeof entry);
}

// The names the system calls, except the two parent queries: a producer
// without one of them cannot be used.
constexpr std::string_view requiredNames[] = {
    "GCGetLastError", "GCInitLib", "GCCloseLib", "GCRegisterEvent", "CorvaneEventsGetData", "EventFlush",
    "CorvaneEventKill", "TLOpen", "TLClose", "TLGetInterfaceID", "TLOpenInterface", "TLUpdateInterfaceList",
    "IFClose", "IFGetDeviceID", "IFUpdateDeviceList", "IFOpenDevice", "DevGetPort", "DevGetDataStreamID",
    "DevOpenDataStream", "DevClose", "DSAllocAndAnnounceBuffer", "DSFlushQueue", "DSStartAcquisition",
    "DSStopAcquisition", "DSClose", "DSRevokeBuffer", "DSQueueBuffer", "DSGetBufferInfo", "GrabberTrace",
    "GenapiSetString", "GenapiGetString", "GenapiGetInteger", "GenapiExecuteCommand", "GenapiGetLastError"};

// With the two parent queries, the 36 the system calls.
static_assert(std::size(requiredNames) == 34);

bool isRequired(std::string_view name) {
    return std::find(std::begin(requiredNames), std::end(requiredNames), name) != std::end(requiredNames);
}

// What an absent typed entry answers in place of the producer.
template <typename Entry>
struct AbsentEntry;
template <typename... Arguments>
struct AbsentEntry<GC_ERROR(GENTL_CALL*)(Arguments...)> {
    static GC_ERROR GENTL_CALL answer(Arguments...) { return GC_ERR_NOT_IMPLEMENTED; }
};

}  // namespace

CtiLibrary::CtiLibrary(const std::string& path) : path_(path), module_(nullptr) {
    // Refused before the system loader sees it: a file cut short would be
    // mapped past its end and end the host on the first touch.
    if (std::string refused = Platform::checkSharedObject(path_); !refused.empty()) {
        throw cti_loading_error(path_, refused);
    }
    std::string reason;
    module_ = Platform::loadLibrary(path_, reason);
    if (module_ == nullptr) throw cti_loading_error(path_, reason);
}

CtiLibrary::~CtiLibrary() { Platform::freeLibrary(module_); }

void* CtiLibrary::getSymbol(const char* name) const {
    void* address = findSymbol(name);
    if (address == nullptr) throw missing_gentl_symbol(path_, name);
    return address;
}

void* CtiLibrary::findSymbol(const char* name) const { return Platform::findSymbol(module_, name); }

template <typename Entry>
void GenTLRaw::bind(Entry& entry, const char* name) {
    if (isRequired(name)) return bindEntry(entry, library.getSymbol(name));
    if (void* address = library.findSymbol(name)) return bindEntry(entry, address);
    absent_.emplace_back(name);
    if constexpr (!std::is_same_v<Entry, UntypedEntry>) entry = &AbsentEntry<Entry>::answer;
}

// Binding stops at the first missing required name; the library member then
// unloads the file again as the exception leaves the constructor.
GenTLRaw::GenTLRaw(const std::string& path) : library(path) {
#define VANTIX_BIND_ENTRY(name) bind(name, #name);
    VANTIX_PRODUCER_ENTRY_POINTS(VANTIX_BIND_ENTRY, VANTIX_BIND_ENTRY)
#undef VANTIX_BIND_ENTRY
}

bool GenTLRaw::offers(std::string_view name) const {
    return std::find(absent_.begin(), absent_.end(), name) == absent_.end();
}

GenTLRaw::~GenTLRaw() = default;

}  // namespace Corvane::Internal
