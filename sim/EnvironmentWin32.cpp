#include "sim/Environment.h"

#include <vector>

#include "platform/WindowsHeaders.h"

namespace SimCti {

std::optional<std::string> environmentValue(const char* name) {
    std::vector<char> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // Zero is also the length of a value that is set but empty.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) return std::string(value.data(), length);
        value.resize(length);  // too small: the length asked for includes the NUL
    }
}

}  // namespace SimCti
