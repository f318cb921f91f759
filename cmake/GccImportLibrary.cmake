# vantix_gcc_import_library(target definition_file): for a DLL whose .def file
# exports functions under other names ("exportname = gccname"), replaces the
# import library that the linker writes with one in which each gccname
# refers to its exportname, so that programs built with this compiler (the
# tool, the tests) link against the DLL by their own names.
#
# The linker's own "gccname == exportname" form would do this in one step,
# but it orders the export table by gccname, and the loader's binary search
# (GetProcAddress) then misses names.
include(${CMAKE_CURRENT_LIST_DIR}/DefinitionFile.cmake)

function(vantix_gcc_import_library target definition_file)
  get_filename_component(definition_file ${definition_file} ABSOLUTE)
  vantix_definition_exports(${definition_file} public_names internal_names)
  set(import_definition "LIBRARY ${target}.dll\nEXPORTS\n")
  foreach(public_name internal_name IN ZIP_LISTS public_names internal_names)
    string(APPEND import_definition "    ${internal_name} == ${public_name}\n")
  endforeach()
  set(import_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-gcc-import.def)
  file(WRITE ${import_file} "${import_definition}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${definition_file})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --dllname $<TARGET_FILE_NAME:${target}> --input-def ${import_file}
      --output-lib $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
