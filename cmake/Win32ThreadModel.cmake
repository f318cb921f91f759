# vantix_win32_thread_model(TARGET...): the targets are compiled, and linked
# when they are binaries, by the win32-threads variant of the MinGW compiler
# instead of the toolchain's posix-threads one. Their C++ and GCC run-times
# then use the system's threads directly and need no winpthread, which takes
# a thread-local-storage slot in each loaded copy of a DLL and never gives it
# back. That compiler's C++ library has no std::thread, std::mutex or
# std::condition_variable: code built so uses the platform layer's.
function(vantix_win32_thread_model)
  set(launcher ${PROJECT_SOURCE_DIR}/cmake/win32-thread-model.sh)
  foreach(target ${ARGN})
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK ${launcher})
    endif()
  endforeach()
endfunction()
