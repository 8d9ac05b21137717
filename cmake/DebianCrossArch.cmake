# Run by CPack before it makes a cross-built Debian package
# (DebianCross.cmake).
if(NOT CPACK_PICSIFT_DEB_ARCH)
  message(FATAL_ERROR "picsift: dpkg-architecture (package dpkg-dev) knows no Debian "
                      "architecture for this target")
endif()
