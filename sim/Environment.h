// The producer's view of its process environment.
#pragma once

#include <optional>
#include <string>

namespace SimCti {

// The value of an environment variable; nullopt when it is not set. On
// Windows this is the process environment, which SetEnvironmentVariable
// changes and the C run-time's copy (getenv) does not follow.
std::optional<std::string> environmentValue(const char* name);

}  // namespace SimCti
