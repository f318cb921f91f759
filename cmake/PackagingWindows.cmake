# The Windows zips: vantixcam-VERSION-win64.zip with everything a host needs,
# and vantixcam-VERSION-win64-debug.zip with the binaries' debug information,
# which unpacks into the same folders, beside the binaries.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vantixcam-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
list(APPEND CPACK_COMPONENTS_ALL debug)
foreach(component IN LISTS vantix_components)
  string(TOUPPER ${component} name)
  set(CPACK_COMPONENT_${name}_GROUP package)
endforeach()
set(CPACK_COMPONENT_DEBUG_GROUP debug)
set(CPACK_ARCHIVE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEBUG_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-debug)
# Both zips unpack into one folder, vantixcam-VERSION-win64.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
