# vantix_gcc_import_library(target definition_file): for a DLL whose .def file
# exports functions under other names ("exportname = gccname"), replaces the
# import library that the linker writes with one in which each gccname
# refers to its exportname, so that programs built with this compiler (the
# tool, the tests) link against the DLL by their own names.
#
# The linker's own "gccname == exportname" form would do this in one step,
# but it orders the export table by gccname, and the loader's binary search
# (GetProcAddress) then misses names.
function(vantix_gcc_import_library target definition_file)
  get_filename_component(definition_file ${definition_file} ABSOLUTE)
  file(STRINGS ${definition_file} export_lines REGEX "^[ \t]*[^ \t;]+[ \t]*=[ \t]*[^ \t=]+")
  set(import_definition "LIBRARY ${target}.dll\nEXPORTS\n")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^[ \t]*([^ \t]+)[ \t]*=[ \t]*([^ \t]+).*$" "    \\2 == \\1" mapped "${line}")
    string(APPEND import_definition "${mapped}\n")
  endforeach()
  set(import_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-gcc-import.def)
  file(WRITE ${import_file} "${import_definition}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${definition_file})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --dllname $<TARGET_FILE_NAME:${target}> --input-def ${import_file}
      --output-lib $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
