// The loaded producer file and its table of 82 entry points.
#pragma once

#include <string>

#include "gentl/ProducerApi.h"

namespace Corvane::Internal {

// The producer file: loaded on construction, unloaded on destruction.
class CtiLibrary {
public:
    explicit CtiLibrary(const std::string& path);  // throws cti_loading_error
    ~CtiLibrary();
    CtiLibrary(const CtiLibrary&) = delete;
    CtiLibrary& operator=(const CtiLibrary&) = delete;

    // The address of an exported name; throws missing_gentl_symbol.
    void* getSymbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* module_;
};

class GenTLRaw {
public:
    explicit GenTLRaw(const std::string& path);  // loads and binds all 82 names, in order
    virtual ~GenTLRaw();
    GenTLRaw(const GenTLRaw&) = delete;
    GenTLRaw& operator=(const GenTLRaw&) = delete;

    CtiLibrary library;

#define VANTIX_TYPED_MEMBER(name) name##Fn name = nullptr;
#define VANTIX_UNTYPED_MEMBER(name) UntypedEntry name = nullptr;
    VANTIX_PRODUCER_ENTRY_POINTS(VANTIX_TYPED_MEMBER, VANTIX_UNTYPED_MEMBER)
#undef VANTIX_TYPED_MEMBER
#undef VANTIX_UNTYPED_MEMBER
};

}  // namespace Corvane::Internal
