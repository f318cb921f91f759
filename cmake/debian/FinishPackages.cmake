# Run by CPack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS),
# for what its generator does not do the Debian way:
# - it writes postinst and postrm scripts that run ldconfig into every package
#   with a shared object under /usr/lib; the library package's ldconfig
#   trigger does that, and the others hold only loadable modules;
# - its Installed-Size counts the binaries with their debug information;
# - its -dbgsym packages have no documentation folder (Debian's link it to
#   the package they belong to) and list absolute staging paths in md5sums.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.d?deb$")
    continue()
  endif()
  get_filename_component(folder "${package}" DIRECTORY)
  set(tree "${folder}/finish-tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  if(package MATCHES "\\.ddeb$")
    execute_process(COMMAND dpkg-deb -f "${package}" Package OUTPUT_VARIABLE name
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "-dbgsym$" "" owner "${name}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${owner}" "${tree}/usr/share/doc/${name}" SYMBOLIC)
    execute_process(COMMAND sh -c "find usr -type f | sort | xargs md5sum > DEBIAN/md5sums"
      WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # The size CPack gives is measured before the debug information was split off.
  # Counted as dpkg does: each file in KiB, rounded up, one for any other entry.
  execute_process(COMMAND sh -c "find . -path ./DEBIAN -prune -o -mindepth 1 -printf '%y %s\\n' |
      awk '{ total += ($1 == \"f\") ? int(($2 + 1023) / 1024) : 1 } END { print total }'"
    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE size OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${size}" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z6 --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
