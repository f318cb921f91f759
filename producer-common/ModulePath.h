// The full, absolute path of the shared library (the .cti) that holds an
// address.
#pragma once

#include <string>

namespace ProducerCommon {

// Empty when the system does not say.
std::string modulePathOf(const void* address);

}  // namespace ProducerCommon
