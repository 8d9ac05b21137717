# The Windows build: picsift.exe cross-compiled with mingw-w64 as a
# sub-build, its unit tests and the same end-to-end tests run under Wine.
find_program(PICSIFT_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(PICSIFT_WINE wine)
find_program(PICSIFT_WINESERVER wineserver)
find_program(PICSIFT_WINEBOOT wineboot)
find_program(PICSIFT_SETARCH setarch)

set(have_tools FALSE)
if(PICSIFT_MINGW_CXX AND PICSIFT_WINE AND PICSIFT_WINESERVER AND PICSIFT_WINEBOOT)
  set(have_tools TRUE)
endif()
picsift_cross_wanted(PICSIFT_WINDOWS_BUILD ${have_tools}
                     "mingw-w64 or Wine missing, no Windows build"
                     "x86_64-w64-mingw32-g++-posix, wine, wineserver and wineboot")
if(NOT want)
  return()
endif()

set(win_dir ${CMAKE_BINARY_DIR}/windows)
picsift_cross_build(picsift_windows ${win_dir} mingw-w64-x86_64.cmake
  BYPRODUCTS ${win_dir}/picsift.exe ${win_dir}/picsift-undo.exe ${win_dir}/unit_tests.exe
             ${win_dir}/picsift_onethread.exe)

if(NOT PICSIFT_TESTS)
  return()
endif()
add_dependencies(e2e_tests picsift_windows)

# One Wine prefix, kept in the build folder and made on the first run (that
# takes seconds), and one persistent wineserver for the whole test run, so
# that each case starts in a few tens of milliseconds and parallel cases share
# it. A server already running (left over, or not persistent) is replaced:
# a server started later by a test would start the system's services with
# that test's output pipes, which then never close. The prefix needs no .NET
# or browser engine; what the start says goes to wine-start.log.
set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${wine_prefix} WINEDEBUG=-all LC_ALL=C.UTF-8)
# Wine maps the system's shared page at a fixed address, which a randomized
# layout of its own loader now and then holds already: about one start in
# several thousand then ends at once with status 1 and nothing on either
# stream. Whatever runs Wine here runs without address randomization (the
# harness sets the same for its runs).
set(unrandomized)
if(PICSIFT_SETARCH)
  set(unrandomized ${PICSIFT_SETARCH} -R)
endif()
add_test(NAME wine.start
  COMMAND ${CMAKE_COMMAND} -E env ${wine_env} WINEDLLOVERRIDES=mscoree,mshtml=
          ${unrandomized} sh -c "mkdir -p \"$WINEPREFIX\" && { { \"$0\" -p || { \"$0\" -k; \"$0\" -p; }; } && \"$1\"; } </dev/null >\"$2\" 2>&1"
          ${PICSIFT_WINESERVER} ${PICSIFT_WINEBOOT} ${CMAKE_BINARY_DIR}/wine-start.log)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT ${PICSIFT_TEST_TIMEOUT})
add_test(NAME wine.stop COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${PICSIFT_WINESERVER} -k)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT ${PICSIFT_TEST_TIMEOUT})

add_test(NAME win.unit
  COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${unrandomized} ${PICSIFT_WINE}
          ${win_dir}/unit_tests.exe)
set_tests_properties(win.unit PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${PICSIFT_TEST_TIMEOUT})

# The native harness drives picsift.exe through wine; it sets the locale and
# the debug channels of the Wine processes itself.
gtest_discover_tests(e2e_tests TEST_PREFIX "win."
  EXTRA_ARGS --binary=${win_dir}/picsift.exe --onethread=${win_dir}/picsift_onethread.exe
             --wrapper=${PICSIFT_WINE}
  PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT WINEPREFIX=${wine_prefix}
             TIMEOUT ${PICSIFT_TEST_TIMEOUT}
  DISCOVERY_TIMEOUT 60)

# Make the zip from the Windows build, unpack it and run the tool it holds.
add_test(NAME win.zip
  COMMAND ${unrandomized} sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/zip_test.sh
          ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${win_dir} ${CMAKE_CURRENT_SOURCE_DIR}
          ${PROJECT_VERSION} ${PICSIFT_WINE})
# cpack brings the Windows build up to date first, which must not happen
# under tests that are running picsift.exe.
set_tests_properties(win.zip PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}"
                     RUN_SERIAL TRUE)
