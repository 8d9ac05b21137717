# Installed files and packages.
#
# The manual page and the shell completions are the tool's own output, so
# the native build runs the freshly built binary to make them. The Windows
# build is cross-compiled and ships only picsift.exe.

# Run with -P, this file is the generator step of one of those files:
# TOOL is the binary, FLAG its generator flag, OUTPUT the file to write.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TOOL}" "${FLAG}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${TOOL} ${FLAG} failed: ${status}")
  endif()
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(picsift_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${picsift_generated})
  # Output file, generator flag.
  set(picsift_generated_files
    picsift.1 --help-man
    picsift.bash --completion-script-bash
    _picsift --completion-script-zsh)
  set(picsift_outputs "")
  while(picsift_generated_files)
    list(POP_FRONT picsift_generated_files name flag)
    add_custom_command(
      OUTPUT ${picsift_generated}/${name}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:picsift> -DFLAG=${flag}
              -DOUTPUT=${picsift_generated}/${name} -P ${CMAKE_CURRENT_LIST_FILE}
      DEPENDS picsift ${CMAKE_CURRENT_LIST_FILE}
      COMMENT "Generating ${name}"
      VERBATIM)
    list(APPEND picsift_outputs ${picsift_generated}/${name})
  endwhile()
  add_custom_target(picsift_generated_files ALL DEPENDS ${picsift_outputs})

  install(FILES ${picsift_generated}/picsift.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${picsift_generated}/picsift.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME picsift)
  install(FILES ${picsift_generated}/_picsift
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions)
endif()

set(CPACK_PACKAGE_NAME picsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the picsift developers")
set(CPACK_PACKAGE_CONTACT "the picsift developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Inspect image files: pixel sizes, ratios and types; fix extensions, sort into folders")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  find_program(PICSIFT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PICSIFT_DPKG_SHLIBDEPS)
    # Fills Depends from the libraries the binary links (libc, libstdc++, nettle).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)

# Make the Debian package, unpack it into a scratch root and run what it holds.
if(PICSIFT_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(PICSIFT_DPKG_DEB dpkg-deb)
  if(PICSIFT_DPKG_DEB)
    add_test(NAME install.deb
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/deb_test.sh
                     ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    # cpack first brings the build up to date, which must not happen under
    # tests that are running the binary.
    set_tests_properties(install.deb PROPERTIES RUN_SERIAL TRUE)
  else()
    message(STATUS "picsift: dpkg-deb missing, the package test is left out")
  endif()

  # Press Tab in real bash and zsh sessions on a pseudo-terminal, with the
  # generated scripts set up as the package installs them and as sourced.
  find_program(PICSIFT_PYTHON3 python3)
  if(PICSIFT_PYTHON3)
    add_test(NAME shell.completion
             COMMAND ${PICSIFT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tests/shell/completion_test.py
                     $<TARGET_FILE:picsift> ${picsift_generated}/picsift.bash
                     ${picsift_generated}/_picsift)
    # 77: a shell or bash-completion is missing.
    set_tests_properties(shell.completion PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  else()
    message(STATUS "picsift: python3 missing, the shell completion test is left out")
  endif()
endif()
