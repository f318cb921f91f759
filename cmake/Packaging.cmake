# What an installation holds, the CMake package and the pkg-config file that
# let a host find the library, and the packages (CPack): a Debian package on
# Linux, a zip on Windows.
include(CMakePackageConfigHelpers)

install(TARGETS vantixcam EXPORT vantixcamTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/vantixcam.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The decorated names for hosts built with Microsoft's toolchain: the
  # import library and the definition file it comes from.
  get_target_property(msvc_import_library vantixcam VANTIX_MSVC_IMPORT_LIBRARY)
  install(FILES ${msvc_import_library} ${PROJECT_SOURCE_DIR}/api/vantixcam.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS simcti LIBRARY DESTINATION ${VANTIX_PRODUCER_INSTALL_DIR})

# The tools find the library through a path relative to their own folder, so
# that an installation works wherever it is unpacked.
file(RELATIVE_PATH library_from_tools ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(tool vantixcam-grab vantixcam-info)
  if(TARGET ${tool})
    if(NOT WIN32)
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${library_from_tools}")
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# find_package(vantixcam) -> vantixcam::vantixcam.
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/vantixcam)
install(EXPORT vantixcamTargets NAMESPACE vantixcam:: DESTINATION ${package_folder})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vantixcamConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vantixcamConfig.cmake
  INSTALL_DESTINATION ${package_folder}
  PATH_VARS VANTIX_PRODUCER_INSTALL_DIR)
# Until the first release a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantixcamConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantixcamConfig.cmake ${PROJECT_BINARY_DIR}/vantixcamConfigVersion.cmake
  DESTINATION ${package_folder})

# pkg-config: its paths are relative to the file, like the CMake package's.
file(RELATIVE_PATH prefix_from_pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" prefix_from_pkgconfig "${prefix_from_pkgconfig}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vantixcam.pc.in ${PROJECT_BINARY_DIR}/vantixcam.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vantixcam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME vantixcam)
set(CPACK_PACKAGE_VENDOR "vantixcam developers")
set(CPACK_PACKAGE_CONTACT "vantixcam developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drives one frame-grabber card and its camera through the card's GenTL producer")
set(CPACK_PACKAGE_DESCRIPTION
  "The vantixcam library, its header, CMake package and pkg-config file, the\nsimulated producer simcti.cti and the tools vantixcam-grab and vantixcam-info.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vantixcam-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  # The dependencies (the C and C++ run-times, libpng) come from the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)
