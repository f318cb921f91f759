# Cross-build for 64-bit Windows with MinGW-w64 (the POSIX-threads variant of
# the compiler; vantixcam.dll and the library code in it are built by its
# win32-threads twin, see Win32ThreadModel.cmake). Every binary carries its
# C++ and GCC runtimes (and winpthread, where used) statically, so that it
# needs nothing beside the system's own DLLs.
# Built programs run under Wine through wine-run.sh, in a private prefix under
# the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Folders named in CMAKE_PREFIX_PATH hold Windows files (an unpacked
# vantixcam zip, say): as roots of their own they are searched as they are,
# not under the MinGW root.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH} $ENV{CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(vantix_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${vantix_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vantix_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vantix_static_runtime}")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
