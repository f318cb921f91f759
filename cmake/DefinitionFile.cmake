# vantix_definition_exports(definition_file public_names internal_names): the
# exports of a .def file written as "publicname = internalname", in the
# file's order, as two lists of the same length.
function(vantix_definition_exports definition_file public_names internal_names)
  file(STRINGS ${definition_file} export_lines REGEX "^[ \t]*[^ \t;]+[ \t]*=[ \t]*[^ \t=]+")
  set(public "")
  set(internal "")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^[ \t]*([^ \t]+)[ \t]*=[ \t]*([^ \t]+).*$" "\\1" public_name "${line}")
    string(REGEX REPLACE "^[ \t]*([^ \t]+)[ \t]*=[ \t]*([^ \t]+).*$" "\\2" internal_name "${line}")
    list(APPEND public "${public_name}")
    list(APPEND internal "${internal_name}")
  endforeach()
  set(${public_names} "${public}" PARENT_SCOPE)
  set(${internal_names} "${internal}" PARENT_SCOPE)
endfunction()
