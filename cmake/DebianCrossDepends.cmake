# Run by CPack on the staging folder of a cross-built Debian package: Depends
# as dpkg-shlibdeps gives it for a native package, from the symbols file of
# the target's libc6 (DebianCross.cmake).
if(NOT CPACK_PICSIFT_DEB_ARCH)
  message(FATAL_ERROR "picsift: dpkg-architecture (package dpkg-dev) knows no Debian "
                      "architecture for this target")
endif()
if(NOT CPACK_PICSIFT_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "picsift: dpkg-shlibdeps is missing (package dpkg-dev)")
endif()
if(NOT EXISTS "${CPACK_PICSIFT_LIBC6}/DEBIAN/symbols")
  message(FATAL_ERROR "picsift: no libc6 for ${CPACK_PICSIFT_DEB_ARCH} in "
                      "'${CPACK_PICSIFT_LIBC6}' (tools/fetch-arm64-deps fetches it)")
endif()
file(GLOB picsift_binaries "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT picsift_binaries)
  message(FATAL_ERROR "picsift: nothing staged in ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
# dpkg-shlibdeps wants a source package's debian/control, and the staged
# files are packaged, so it works in a folder beside them.
set(picsift_work "${CPACK_TEMPORARY_DIRECTORY}.shlibdeps")
file(REMOVE_RECURSE "${picsift_work}")
file(WRITE "${picsift_work}/debian/control" "")
# DEB_HOST_ARCH makes it search the target's multiarch folders; -S looks for
# the libraries in the unpacked libc6 first and takes its symbols file.
set(ENV{DEB_HOST_ARCH} ${CPACK_PICSIFT_DEB_ARCH})
execute_process(COMMAND ${CPACK_PICSIFT_DPKG_SHLIBDEPS} -O -S${CPACK_PICSIFT_LIBC6}
                        ${picsift_binaries}
                WORKING_DIRECTORY "${picsift_work}"
                OUTPUT_VARIABLE picsift_substvars ERROR_VARIABLE picsift_errors
                RESULT_VARIABLE status)
unset(ENV{DEB_HOST_ARCH})
file(REMOVE_RECURSE "${picsift_work}")
if(NOT status EQUAL 0 OR NOT picsift_substvars MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "picsift: dpkg-shlibdeps failed: ${picsift_substvars}${picsift_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
