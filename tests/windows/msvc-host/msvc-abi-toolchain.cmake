# A host for Microsoft's ABI without Microsoft's tools: clang for the MSVC
# target, linked by lld-link, with no C or C++ run-time (there is none on
# this machine), entering at mainCRTStartup.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER clang++)
endif()
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
# The compiler checks cannot link a program without a run-time.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding -fno-exceptions -fno-rtti -mno-stack-arg-probe")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/entry:mainCRTStartup -Wl,/subsystem:console -Wl,/manifest:no")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "no default libraries: there is no Windows SDK here")
