// Before the system loader maps a producer: is the file a whole shared
// object for this system? The loader trusts the extents a file declares; a
// file cut short (a copy that did not finish, a full disk) would be mapped
// beyond its end, and the first touch of the missing part ends the host
// with SIGBUS instead of an error. The check reads the headers only: the
// kind of file, its machine, and that every segment (ELF) or section (PE)
// lies within the file.
#pragma once

#include <string>

namespace Platform {

// "" when the file at path passes, else the reason (for "Cannot load PATH: reason").
std::string checkSharedObject(const std::string& path);

}  // namespace Platform
