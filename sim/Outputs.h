// How the producer answers into a caller's buffer. Information queries: a
// NULL buffer asks for the size, a smaller one gets -1016 with the size
// needed. String outputs (IDs, feature values): the same without a type.
#pragma once

#include <cstddef>
#include <string>

#include "gentl/ProducerApi.h"
#include "sim/Call.h"

namespace SimCti {

GC_ERROR writeInfo(Call& call, INFO_DATATYPE type, const void* value, size_t valueSize,
                   INFO_DATATYPE* typeOut, void* buffer, size_t* size);
GC_ERROR writeInfoString(Call& call, const std::string& text, INFO_DATATYPE* typeOut, void* buffer,
                         size_t* size);
GC_ERROR writeString(Call& call, const std::string& text, char* buffer, size_t* size);

}  // namespace SimCti
