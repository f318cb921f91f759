// Win32 implementation of the tool support.
#include "platform/ToolSupport.h"

#include "platform/WindowsHeaders.h"

#include <cstdlib>
#include <vector>

namespace Platform {

void setEnvironmentVariable(const char* name, const char* value) {
    // The C run-time keeps its own copy that getenv reads (a producer may use
    // it): update that copy too. It cannot hold an empty value, which only the
    // process environment keeps.
    std::string assignment = std::string(name) + "=";
    if (value != nullptr && *value != '\0') assignment += value;
    _putenv(assignment.c_str());
    SetEnvironmentVariableA(name, value);
}

std::string executableDirectory() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return ".";
        if (length < path.size()) {
            std::string file(path.data(), length);
            std::size_t separator = file.find_last_of("\\/");
            if (separator == std::string::npos) return ".";
            return file.substr(0, separator);
        }
        path.resize(path.size() * 2);  // truncated
    }
}

bool standardOutputIsTerminal() {
    // Only a console answers GetConsoleMode; files and pipes do not.
    DWORD mode = 0;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) != FALSE;
}

}  // namespace Platform
