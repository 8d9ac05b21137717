# The Windows build: picsift.exe cross-compiled with mingw-w64 as a
# sub-build, its unit tests and the same end-to-end tests run under Wine.
find_program(PICSIFT_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(PICSIFT_WINE wine)
find_program(PICSIFT_WINESERVER wineserver)
find_program(PICSIFT_WINEBOOT wineboot)

set(want "${PICSIFT_WINDOWS_BUILD}")
if(want STREQUAL "AUTO")
  if(PICSIFT_MINGW_CXX AND PICSIFT_WINE AND PICSIFT_WINESERVER AND PICSIFT_WINEBOOT)
    set(want ON)
  else()
    message(STATUS "picsift: mingw-w64 or Wine missing, no Windows build")
    set(want OFF)
  endif()
endif()
if(NOT want)
  return()
endif()

include(ExternalProject)
set(win_dir ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(picsift_windows
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${win_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/toolchains/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DPICSIFT_WERROR=${PICSIFT_WERROR}
    -DPICSIFT_TESTS=${PICSIFT_TESTS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${win_dir}/picsift.exe ${win_dir}/unit_tests.exe)

if(NOT PICSIFT_TESTS)
  return()
endif()
add_dependencies(e2e_tests picsift_windows)

# One Wine prefix for the whole run, made once, with one persistent
# wineserver so each case starts fast.
set(wine_env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all)
add_test(NAME wine.start
  COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
          sh -c "\"${PICSIFT_WINEBOOT}\" -i >/dev/null 2>&1; \"${PICSIFT_WINESERVER}\" -p")
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine.stop COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${PICSIFT_WINESERVER} -k)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

add_test(NAME win.unit COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${PICSIFT_WINE} ${win_dir}/unit_tests.exe)
set_tests_properties(win.unit PROPERTIES FIXTURES_REQUIRED wine)

gtest_discover_tests(e2e_tests TEST_PREFIX "win."
  EXTRA_ARGS --binary=${win_dir}/picsift.exe --wrapper=${PICSIFT_WINE}
  PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all"
  DISCOVERY_TIMEOUT 60)
