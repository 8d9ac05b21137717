# The Debian package of a Linux cross build. CPack would label it with the
# host's architecture, and dpkg-shlibdeps finds no C library of the target
# among the host's packages; so the architecture comes from the target's GNU
# triplet, and Depends from dpkg-shlibdeps run, when the package is made,
# against an unpacked libc6 of the target (its files and, in DEBIAN/, its
# symbols file), which tools/fetch-arm64-deps provides for arm64.
find_program(PICSIFT_DPKG_ARCHITECTURE dpkg-architecture)
set(picsift_deb_arch "")
if(PICSIFT_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${PICSIFT_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE}
                          -q DEB_HOST_ARCH
                  OUTPUT_VARIABLE picsift_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${picsift_deb_arch})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

set(picsift_libc6_default "")
if(PICSIFT_ARM64_DEPS AND picsift_deb_arch STREQUAL "arm64")
  set(picsift_libc6_default ${PICSIFT_ARM64_DEPS}/libc6)
endif()
set(PICSIFT_CROSS_LIBC6 "${picsift_libc6_default}" CACHE PATH
    "an unpacked libc6 package of the target, with its control files in DEBIAN/")
if(NOT EXISTS "${PICSIFT_CROSS_LIBC6}/DEBIAN/symbols")
  message(STATUS "picsift: no libc6 for ${picsift_deb_arch} in '${PICSIFT_CROSS_LIBC6}'; "
                 "cpack -G DEB will fail (tools/fetch-arm64-deps fetches it)")
endif()
set(CPACK_PICSIFT_DEB_ARCH ${picsift_deb_arch})
set(CPACK_PICSIFT_LIBC6 ${PICSIFT_CROSS_LIBC6})
set(CPACK_PICSIFT_DPKG_SHLIBDEPS ${PICSIFT_DPKG_SHLIBDEPS})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianCrossDepends.cmake)
