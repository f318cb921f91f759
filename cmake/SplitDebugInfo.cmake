# vantix_split_debug_info(target destination component): the installed binary
# of target (in destination, component) is stripped, and its debug
# information goes beside it as <file>.debug in the component debug. The
# binary names that file in its .gnu_debuglink section, where gdb looks.
function(vantix_split_debug_info target destination component)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy (CMAKE_OBJCOPY) is needed to split off the debug information")
  endif()
  set(debug_folder ${PROJECT_BINARY_DIR}/debug-info)
  set(debug_file ${debug_folder}/$<TARGET_FILE_NAME:${target}>.debug)
  # The output's name is the target's: a file name from the target is not
  # allowed there.
  add_custom_command(OUTPUT ${debug_folder}/${target}.made
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debug_folder}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    COMMAND ${CMAKE_COMMAND} -E touch ${debug_folder}/${target}.made
    DEPENDS ${target}
    COMMENT "Debug information of ${target}"
    VERBATIM)
  add_custom_target(${target}_debug_info ALL DEPENDS ${debug_folder}/${target}.made)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-unneeded \"--add-gnu-debuglink=${debug_file}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT ${component})
  install(FILES ${debug_file} DESTINATION ${destination} COMPONENT debug)
endfunction()
