# The documents every Debian package carries in /usr/share/doc/PACKAGE: the
# copyright file (machine-readable format, made from LICENSE) and the
# changelog (changelog.Debian.gz, compressed as dpkg expects: gzip -9n).
set(VANTIX_DEBIAN_RELEASE 1)
set(VANTIX_DEBIAN_VERSION ${PROJECT_VERSION}-${VANTIX_DEBIAN_RELEASE})
set(VANTIX_DEBIAN_MAINTAINER "vantixcam developers <maintainers@vantixcam.invalid>")
set(debian_documents ${PROJECT_BINARY_DIR}/debian)

# The licence text as a field of the copyright file: each line indented by
# one space, an empty line written as " .".
# The title and the copyright line are left out: the fields say them.
file(STRINGS ${VANTIX_LICENSE_FILE} license_lines)
set(license_field "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission")
    set(license_text_began ON)
  endif()
  if(NOT license_text_began)
    continue()
  elseif(line STREQUAL "")
    string(APPEND license_field " .\n")
  else()
    string(APPEND license_field " ${line}\n")
  endif()
endforeach()
file(WRITE ${debian_documents}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vantixcam
Upstream-Contact: ${VANTIX_DEBIAN_MAINTAINER}

Files: *
Copyright: 2026 vantixcam developers
License: Expat
${license_field}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VANTIX_LICENSE_FILE})

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_documents}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${debian_documents}/changelog
  OUTPUT_FILE ${debian_documents}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)

function(vantix_debian_documents component package)
  install(FILES ${debian_documents}/copyright ${debian_documents}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
