#include "producer-common/ModulePath.h"

#ifdef _WIN32
#include "platform/WindowsHeaders.h"
#else
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#endif

namespace ProducerCommon {

#ifndef _WIN32
namespace {

// The path the loader recorded for the module holding address: the one the
// loading program gave, relative when it was relative.
std::string recordedPath(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// A relative path means the directory that was current at the load, which
// the program may leave later: this module's own path is made absolute while
// the module loads.
struct LoadedPath {
    std::string recorded = recordedPath(reinterpret_cast<const void*>(&recordedPath));
    std::string absolute = absolutePath(recorded);
};
const LoadedPath loadedPath;

}  // namespace
#endif

std::string modulePathOf(const void* address) {
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module)) {
        return "";
    }
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return length == 0 || length >= sizeof path ? "" : std::string(path, length);
#else
    const std::string recorded = recordedPath(address);
    return recorded == loadedPath.recorded ? loadedPath.absolute : absolutePath(recorded);
#endif
}

}  // namespace ProducerCommon
