# Builds that anyone can repeat: one commit gives the same bytes of picsift,
# picsift.exe, the .deb and the .zip whatever the folders, the time, the time
# zone and the umask of the build.

# Paths of the source and build folders stay out of the objects (debug
# information, and __FILE__ should it ever be used). The later map wins where
# both match, so a build folder inside the source folder keeps its own.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>")

# The linker would write the time of the link into the PE header; this way
# the field holds 0, the same in every build.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# The package step: PackageDate.cmake gives CPack a SOURCE_DATE_EPOCH (the
# time of the commit) for the times in the archives; PackageFinish.cmake
# fixes what CPack still takes from the machine (the umask in the .deb's ar
# headers; the owner, the time zone and the folder order in the zip).
find_package(Git QUIET)
set(CPACK_PICSIFT_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_PICSIFT_GIT "${GIT_EXECUTABLE}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageDate.cmake")
list(APPEND CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageFinish.cmake")
find_program(PICSIFT_PYTHON3 python3)
set(CPACK_PICSIFT_PYTHON3 "${PICSIFT_PYTHON3}")
if(WIN32)
  set(CPACK_PICSIFT_REZIP "${CMAKE_CURRENT_LIST_DIR}/rezip.py")
endif()

# Two builds of the source tree, as different as builds on two machines,
# must give the same tool and packages. They are Release builds of their
# own, whatever this one is, so the sanitizer builds leave them out; the
# test has the machine to itself, as it builds with every core.
if(PICSIFT_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT PICSIFT_SANITIZE
   AND NOT PICSIFT_TSAN)
  enable_testing()
  add_test(NAME install.reproducible
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/repro_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR} ${PICSIFT_WINDOWS_BUILD})
  set_tests_properties(install.reproducible PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
endif()
