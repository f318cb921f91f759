#include "gentl/GenTLRaw.h"

#include <cstring>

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
    void* address = Platform::findSymbol(module_, name);
    if (address == nullptr) throw missing_gentl_symbol(path_, name);
    return address;
}

// Binding stops at the first missing name; the library member then unloads
// the file again as the exception leaves the constructor.
GenTLRaw::GenTLRaw(const std::string& path) : library(path) {
#define VANTIX_BIND_ENTRY(name) bindEntry(name, library.getSymbol(#name));
    VANTIX_PRODUCER_ENTRY_POINTS(VANTIX_BIND_ENTRY, VANTIX_BIND_ENTRY)
#undef VANTIX_BIND_ENTRY
}

GenTLRaw::~GenTLRaw() = default;

}  // namespace Corvane::Internal
