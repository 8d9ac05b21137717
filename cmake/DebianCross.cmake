# The Debian package of a Linux cross build. CPack would label it with the
# host's architecture, so the architecture comes from the target's GNU
# triplet. The binary is linked statically, so the package depends on
# nothing.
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
# Without an architecture CPack would label the package with the host's:
# making it fails instead.
set(CPACK_PICSIFT_DEB_ARCH ${picsift_deb_arch})
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianCrossArch.cmake)
