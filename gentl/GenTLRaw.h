// The loaded producer file and its table of 82 entry points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
    // The address of an exported name, or null.
    void* findSymbol(const char* name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* module_;
};

// Only the names the system calls are required; the others may be absent
// (producers in the field lack some that no consumer of theirs needs). An
// absent name is never called by the system: its typed entry answers
// GC_ERR_NOT_IMPLEMENTED without reaching the producer, so that a program
// calling it anyway gets an error, not a crash; an untyped one stays null.
// The two parent queries are called but optional too: the registry then
// closes by its own record of each handle's parent.
class GenTLRaw {
public:
    // Loads and binds the 82 names, in order; throws missing_gentl_symbol for
    // the first required name the file lacks.
    explicit GenTLRaw(const std::string& path);
    virtual ~GenTLRaw();
    GenTLRaw(const GenTLRaw&) = delete;
    GenTLRaw& operator=(const GenTLRaw&) = delete;

    // Whether the producer exports name (one of the 82).
    bool offers(std::string_view name) const;
    // The names the producer lacks, in binding order.
    const std::vector<std::string>& absentNames() const { return absent_; }

    CtiLibrary library;

#define VANTIX_TYPED_MEMBER(name) name##Fn name = nullptr;
#define VANTIX_UNTYPED_MEMBER(name) UntypedEntry name = nullptr;
    VANTIX_PRODUCER_ENTRY_POINTS(VANTIX_TYPED_MEMBER, VANTIX_UNTYPED_MEMBER)
#undef VANTIX_TYPED_MEMBER
#undef VANTIX_UNTYPED_MEMBER

private:
    template <typename Entry>
    void bind(Entry& entry, const char* name);

    std::vector<std::string> absent_;
};

}  // namespace Corvane::Internal
