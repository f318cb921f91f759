# What an installation holds, the CMake package and the pkg-config file that
# let a host find the library, and the packages (CPack): Debian packages on
# Linux, a zip on Windows.
#
# Every install rule names a component; on Linux each component is one
# Debian package:
#   runtime      libvantixcam0       the shared library
#   development  libvantixcam-dev    header, import libraries, CMake package, pkg-config file, example
#   tools        vantixcam-tools     the tools and the simulated producer
#   arvcti       vantixcam-arvcti    the producer over Aravis
#   python       python3-vantixcam   the Python package
#   debug        (Windows only)      the debug information split off the binaries
include(CMakePackageConfigHelpers)

set(VANTIX_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(python_default_dir python)
else()
  set(python_default_dir lib/python3/dist-packages)
endif()
set(VANTIX_PYTHON_INSTALL_DIR ${python_default_dir} CACHE STRING
  "Where the Python package vantixcam is installed, relative to the prefix")

# The Debian package of each component; on Linux each package has its own
# documentation folder.
set(vantix_package_runtime libvantixcam${PROJECT_VERSION_MAJOR})
set(vantix_package_development libvantixcam-dev)
set(vantix_package_tools vantixcam-tools)
set(vantix_package_arvcti vantixcam-arvcti)
set(vantix_package_python python3-vantixcam)
set(vantix_components runtime development tools)
if(TARGET arvcti)
  list(APPEND vantix_components arvcti)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/python/vantixcam)
  list(APPEND vantix_components python)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/SplitDebugInfo.cmake)
endif()
# vantix_install_binary(target destination component): installs a binary; on
# Windows stripped, with its debug information beside it (component debug).
function(vantix_install_binary target destination component)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT ${component}
    LIBRARY DESTINATION ${destination} COMPONENT ${component})
  if(WIN32)
    vantix_split_debug_info(${target} ${destination} ${component})
  endif()
endfunction()

# The library.
install(TARGETS vantixcam EXPORT vantixcamTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/api/vantixcam.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(WIN32)
  vantix_split_debug_info(vantixcam ${CMAKE_INSTALL_BINDIR} runtime)
  # The decorated names for hosts built with Microsoft's toolchain: the
  # import library and the definition file it comes from.
  get_target_property(msvc_import_library vantixcam VANTIX_MSVC_IMPORT_LIBRARY)
  install(FILES ${msvc_import_library} ${PROJECT_SOURCE_DIR}/api/vantixcam.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

# The tools and the simulated producer. The tools find the library through a
# path relative to their own folder, so that an installation works wherever
# it is unpacked.
vantix_install_binary(simcti ${VANTIX_PRODUCER_INSTALL_DIR} tools)
file(RELATIVE_PATH library_from_tools ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(tool vantixcam-grab vantixcam-info vantixcam-view)
  if(TARGET ${tool})
    if(NOT WIN32)
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${library_from_tools}")
    endif()
    vantix_install_binary(${tool} ${CMAKE_INSTALL_BINDIR} tools)
  endif()
endforeach()

if(TARGET arvcti)
  vantix_install_binary(arvcti ${VANTIX_PRODUCER_INSTALL_DIR} arvcti)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/python/vantixcam)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/vantixcam DESTINATION ${VANTIX_PYTHON_INSTALL_DIR}
    COMPONENT python
    PATTERN __pycache__ EXCLUDE
    PATTERN *.pyc EXCLUDE)
  # The module's guide, which its docstring names.
  if(WIN32)
    set(python_guide_dir ${VANTIX_PYTHON_INSTALL_DIR})
  else()
    set(python_guide_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${vantix_package_python})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/python.md DESTINATION ${python_guide_dir} COMPONENT python)
endif()

# The example host, with the development files.
if(WIN32)
  set(examples_dir examples)
else()
  set(examples_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${vantix_package_development}/examples)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${examples_dir} COMPONENT development)

# find_package(vantixcam) -> vantixcam::vantixcam.
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/vantixcam)
install(EXPORT vantixcamTargets NAMESPACE vantixcam:: DESTINATION ${package_folder} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vantixcamConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vantixcamConfig.cmake
  INSTALL_DESTINATION ${package_folder}
  PATH_VARS VANTIX_PRODUCER_INSTALL_DIR CMAKE_INSTALL_LIBDIR)
# Until the first release a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vantixcamConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vantixcamConfig.cmake ${PROJECT_BINARY_DIR}/vantixcamConfigVersion.cmake
  DESTINATION ${package_folder} COMPONENT development)

# pkg-config. On Linux the file names the prefix it is installed under, known
# only at install time (a staging folder's DESTDIR is not part of it); the
# zip's file is relative to its own folder, since a zip is unpacked anywhere.
set(pkgconfig_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  file(RELATIVE_PATH prefix_from_pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" prefix_from_pkgconfig "${prefix_from_pkgconfig}")
  set(pkgconfig_prefix "\${pcfiledir}/${prefix_from_pkgconfig}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vantixcam.pc.in ${PROJECT_BINARY_DIR}/vantixcam.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vantixcam.pc DESTINATION ${pkgconfig_folder} COMPONENT development)
else()
  # Configured twice: now all but the prefix, at install time the prefix.
  set(pkgconfig_prefix "@pkgconfig_prefix@")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vantixcam.pc.in ${PROJECT_BINARY_DIR}/vantixcam.pc.in @ONLY)
  install(CODE "
    set(pkgconfig_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(pkgconfig_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pkgconfig_folder}/vantixcam.pc\")
    message(STATUS \"Installing: \${pkgconfig_file}\")
    configure_file(\"${PROJECT_BINARY_DIR}/vantixcam.pc.in\" \"\${pkgconfig_file}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pkgconfig_file}\")"
    COMPONENT development)
endif()

# The licence goes with every package.
if(WIN32)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${VANTIX_LICENSE_FILE} ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT runtime)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianDocuments.cmake)
  foreach(component IN LISTS vantix_components)
    vantix_debian_documents(${component} ${vantix_package_${component}})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME vantixcam)
set(CPACK_PACKAGE_VENDOR "vantixcam developers")
set(CPACK_PACKAGE_CONTACT "vantixcam developers <maintainers@vantixcam.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${VANTIX_LICENSE_FILE})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_COMPONENTS_ALL ${vantix_components})
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingDebian.cmake)
endif()
include(CPack)
