/*
 * Asks the system loader which module is mapped at the address and returns the file name it
 * reports.
 */
#include "producer-common/ModulePath.h"

#ifdef _WIN32
#include "platform/WindowsHeaders.h"
#else
#include <dlfcn.h>
#endif

namespace ProducerCommon {

std::string modulePathOf(const void* address) {
#ifdef _WIN32
    HMODULE module = nullptr;
    // The flags make the call take an address instead of a name, and leave the reference count
    // alone so no FreeLibrary is owed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module)) {
        return "";
    }
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was truncated.
    return length == 0 || length >= sizeof path ? "" : std::string(path, length);
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    return info.dli_fname;
#endif
}

}  // namespace ProducerCommon
