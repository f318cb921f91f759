# Debian's hardening flags (what dpkg-buildflags gives with hardening=+all)
# for every binary the Linux build makes and packages: fortified libc calls,
# the stack protector, format checks, and a read-only relocation table
# resolved at load (RELRO with BIND_NOW). Position-independent code comes
# from CMAKE_POSITION_INDEPENDENT_CODE.
#
# Not in the sanitizer builds: fortified calls bypass the sanitizers' own
# checks of the same calls. Not in builds without optimisation, where glibc
# cannot fortify. Not in the Windows cross-build, whose run-time has no
# such checks.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
