# vantix_msvc_import_library(target definition_file): makes <target>.lib, the
# import library that a host built with Microsoft's toolchain links against.
# It holds exactly the public (decorated) names of the definition file, made
# by llvm-dlltool, since the MinGW tools write only their own format. The
# path is in the target's property VANTIX_MSVC_IMPORT_LIBRARY.
include(${CMAKE_CURRENT_LIST_DIR}/DefinitionFile.cmake)

function(vantix_msvc_import_library target definition_file)
  find_program(VANTIX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
    DOC "llvm-dlltool, for the import library of hosts built with Microsoft's toolchain")
  get_filename_component(definition_file ${definition_file} ABSOLUTE)
  vantix_definition_exports(${definition_file} public_names internal_names)
  get_target_property(output_name ${target} OUTPUT_NAME)
  set(import_definition "LIBRARY ${output_name}.dll\nEXPORTS\n")
  foreach(name IN LISTS public_names)
    string(APPEND import_definition "    ${name}\n")
  endforeach()
  set(import_file ${CMAKE_CURRENT_BINARY_DIR}/${output_name}-msvc-import.def)
  file(WRITE ${import_file} "${import_definition}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${definition_file})
  set(library ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.lib)
  add_custom_command(OUTPUT ${library}
    COMMAND ${VANTIX_LLVM_DLLTOOL} -m i386:x86-64 -d ${import_file} -l ${library}
    DEPENDS ${import_file}
    COMMENT "Import library ${output_name}.lib for Microsoft-toolchain hosts"
    VERBATIM)
  add_custom_target(${target}_msvc_import_library ALL DEPENDS ${library})
  set_target_properties(${target} PROPERTIES VANTIX_MSVC_IMPORT_LIBRARY ${library})
endfunction()
