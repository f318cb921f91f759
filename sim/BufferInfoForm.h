// How the producer answers buffer information (SIMCTI_BUFFER_INFO): in full,
// or as producers of other makes do, answering only what a consumer must
// have (base, size, user pointer, the two time stamps) and not serving the
// rest in one of the ways GenTL leaves open, or telling completeness and
// filled size in another data type.
#pragma once

#include <optional>
#include <string>

#include "gentl/ProducerApi.h"

namespace SimCti {

enum class BufferInfoForm {
    Full,              // every command, completeness as BOOL8, filled size as SIZET
    Minimal,           // only the must-haves; the rest GC_ERR_NOT_AVAILABLE
    NotImplemented,    // only the must-haves; the rest GC_ERR_NOT_IMPLEMENTED
    InvalidParameter,  // only the must-haves; the rest GC_ERR_INVALID_PARAMETER
    Uint64,            // full, the filled size as UINT64
    Uint32,            // full, completeness and filled size as 4-byte UINT32
};

struct BufferInfoFormName {
    const char* name;
    BufferInfoForm form;
};

inline constexpr BufferInfoFormName bufferInfoForms[] = {
    {"full", BufferInfoForm::Full},
    {"minimal", BufferInfoForm::Minimal},
    {"not-implemented", BufferInfoForm::NotImplemented},
    {"invalid-parameter", BufferInfoForm::InvalidParameter},
    {"uint64", BufferInfoForm::Uint64},
    {"uint32", BufferInfoForm::Uint32},
};

// An error text for a value that names no form.
inline std::optional<std::string> setBufferInfoForm(BufferInfoForm& field, const std::string& name,
                                                    const std::string& value) {
    std::string known;
    for (const BufferInfoFormName& entry : bufferInfoForms) {
        if (value == entry.name) {
            field = entry.form;
            return std::nullopt;
        }
        known += known.empty() ? "" : ", ";
        known += entry.name;
    }
    return name + "=\"" + value + "\" is not valid: expected one of " + known;
}

// The code a form answers a command with that it does not serve, if any.
inline std::optional<GC_ERROR> refusalOf(BufferInfoForm form, BUFFER_INFO_CMD command) {
    if (command == BUFFER_INFO_BASE || command == BUFFER_INFO_SIZE || command == BUFFER_INFO_USER_PTR ||
        command == BUFFER_INFO_TIMESTAMP || command == BUFFER_INFO_EVENT_TIMESTAMP) {
        return std::nullopt;
    }
    switch (form) {
        case BufferInfoForm::Minimal: return GC_ERR_NOT_AVAILABLE;
        case BufferInfoForm::NotImplemented: return GC_ERR_NOT_IMPLEMENTED;
        case BufferInfoForm::InvalidParameter: return GC_ERR_INVALID_PARAMETER;
        default: return std::nullopt;
    }
}

}  // namespace SimCti
