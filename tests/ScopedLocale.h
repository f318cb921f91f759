// A locale set for one category while this object lives: an installed one
// when there is one, or else one built from the system's locale sources into
// a folder of this process. Gives the C locale back, and removes that
// folder, at the end. name() is empty when no locale could be set up.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/ToolSupport.h"

namespace TestSupport {

class ScopedLocale {
public:
    // installed: names to try first; source and charmap: what to build from.
    ScopedLocale(int category, std::initializer_list<const char*> installed, const std::string& source,
                 const std::string& charmap)
        : category_(category) {
        for (const char* name : installed) {
            if (std::setlocale(category_, name) != nullptr) {
                name_ = name;
                return;
            }
        }
        // One folder per process: test programs may run side by side.
        folder_ = std::filesystem::temp_directory_path() / ("vantixcam-locales-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const std::string built = source + "." + charmap;
        const std::string command =
            "localedef -i " + source + " -f " + charmap + " " + (folder_ / built).string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        Platform::setEnvironmentVariable("LOCPATH", folder_.string().c_str());
        if (std::setlocale(category_, built.c_str()) != nullptr) name_ = built;
    }
    ~ScopedLocale() {
        std::setlocale(category_, "C");
        if (!folder_.empty()) {
            Platform::setEnvironmentVariable("LOCPATH", nullptr);
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    const std::string& name() const { return name_; }

private:
    int category_;
    std::string name_;
    std::filesystem::path folder_;
};

}  // namespace TestSupport
