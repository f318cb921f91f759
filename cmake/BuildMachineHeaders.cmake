# vantix_build_machine_headers(target folder): an interface target for a
# header-only library that Debian installs as /usr/include/<folder>, usable
# by a cross build too. A cross build must not search /usr/include (the build
# machine's system headers), so the one folder is linked into a folder of
# the build tree that becomes the target's include path.
function(vantix_build_machine_headers target folder)
  find_path(include_root_${target} ${folder} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(headers ${PROJECT_BINARY_DIR}/build-machine-headers/${target})
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${include_root_${target}}/${folder} ${headers}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${headers})
endfunction()
