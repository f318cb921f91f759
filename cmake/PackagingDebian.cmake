# The Debian packages, one per component (see Packaging.cmake), each with a
# -dbgsym package holding the debug information split off its binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The install rules see the final prefix (/usr); the staging folder is DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SOURCE vantixcam)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANTIX_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTIX_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# Dependencies on other packages come from the binaries (dpkg-shlibdeps); on
# our own library from the component dependencies, with the exact version.
# The library is found for dpkg-shlibdeps in the build's own folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${vantix_package_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "frame-grabber camera library (GenTL consumer)
vantixcam drives one frame-grabber card and its camera through the card's
GenTL producer (a .cti file): a host loads the library and calls twelve
functions to configure the camera and grab frames.
.
This package holds the shared library.")
# Only the runtime package holds a library that others link against: its
# shlibs file names it, and the ldconfig trigger updates the cache.
file(WRITE ${PROJECT_BINARY_DIR}/debian/shlibs
  "libvantixcam ${PROJECT_VERSION_MAJOR} ${vantix_package_runtime} (>= ${VANTIX_DEBIAN_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${PROJECT_BINARY_DIR}/debian/shlibs)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/FinishPackages.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${vantix_package_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "frame-grabber camera library (GenTL consumer) - development files
vantixcam drives one frame-grabber card and its camera through the card's
GenTL producer (a .cti file).
.
This package holds the header, the CMake package (find_package(vantixcam)),
the pkg-config file and an example host.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${vantix_package_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "frame-grabber camera tools and simulated camera for vantixcam
vantixcam drives one frame-grabber card and its camera through the card's
GenTL producer (a .cti file).
.
This package holds vantixcam-grab (grabs frames and measures their rate and
latency), vantixcam-info (lists a producer's devices and features), the
viewer when it is built, and simcti.cti, a simulated card and camera for
trying a host without hardware.")

set(CPACK_DEBIAN_ARVCTI_PACKAGE_NAME ${vantix_package_arvcti})
set(CPACK_DEBIAN_ARVCTI_PACKAGE_SECTION video)
set(CPACK_DEBIAN_ARVCTI_DESCRIPTION "GenTL producer for GigE Vision and USB3 Vision cameras over Aravis
arvcti.cti lets a vantixcam host, or any GenTL consumer, drive GigE Vision
and USB3 Vision cameras through the Aravis library.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${vantix_package_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
# An architecture-independent package depends on the library with ">=": an
# exact version could not be met after a rebuild of the library alone.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3:any, python3-numpy, ${vantix_package_runtime} (>= ${VANTIX_DEBIAN_VERSION})")
# The simulated camera, which Camera() opens when nothing names a producer.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "${vantix_package_tools} (>= ${VANTIX_DEBIAN_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python binding of the vantixcam frame-grabber camera library
vantixcam drives one frame-grabber card and its camera through the card's
GenTL producer (a .cti file).
.
This package holds the Python 3 module vantixcam.")
