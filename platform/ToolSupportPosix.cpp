// POSIX implementation of the tool support.
#include "platform/ToolSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Platform {

void setEnvironmentVariable(const char* name, const char* value) {
    if (value != nullptr) {
        // The 1 replaces a value that is already set.
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

std::string executableDirectory() {
    std::error_code error;
    // This link exists on Linux; where it cannot be read, the answer is the current folder.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    // For example, /opt/app/tool gives /opt/app.
    return path.parent_path().string();
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace Platform
