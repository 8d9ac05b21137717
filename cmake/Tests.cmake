# Unit tests (beside their modules in src/) and the end-to-end tests, which run
# the built binary.
if(CMAKE_CROSSCOMPILING)
  # Debian's googletest package ships the sources; build them with our toolchain.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(PICSIFT_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH
      "googletest's sources, built with the cross toolchain")
  add_subdirectory(${PICSIFT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(PICSIFT_GTEST gtest)
else()
  find_package(GTest REQUIRED)
  set(PICSIFT_GTEST GTest::gtest)
  include(GoogleTest)
endif()

# GCC 12 at -O3 reports impossible overlaps inside std::string's appends
# (its bug 105329), in the tests' code.
set(PICSIFT_TEST_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(TARGET gtest)
  target_compile_options(gtest PRIVATE ${PICSIFT_TEST_OPTIONS})  # googletest's sources too
endif()

file(GLOB PICSIFT_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*_test.cpp)
add_library(picsift_test_support STATIC tests/support/images.cpp tests/support/scratch.cpp)
target_include_directories(picsift_test_support PUBLIC tests tests/support)
target_link_libraries(picsift_test_support PRIVATE picsift_warnings)

add_executable(unit_tests ${PICSIFT_UNIT_TESTS} tests/unit_main.cpp)
target_link_libraries(unit_tests PRIVATE picsift_core picsift_test_support picsift_warnings
                      ${PICSIFT_GTEST})
target_include_directories(unit_tests PRIVATE tests)
target_compile_options(unit_tests PRIVATE ${PICSIFT_TEST_OPTIONS})

# The tool with every file read on the main thread: the end-to-end tests
# compare the tool's output with its.
add_executable(picsift_onethread tests/onethread_main.cpp)
target_link_libraries(picsift_onethread PRIVATE picsift_core picsift_warnings)

if(CMAKE_CROSSCOMPILING)
  return()  # the native build runs these under Wine, with the native e2e harness
endif()

# Every test ends within this many seconds, so that a hang fails the run
# instead of stalling it; the end-to-end harness kills a single run sooner.
set(PICSIFT_TEST_TIMEOUT 300 CACHE STRING "seconds after which ctest stops a test")

gtest_discover_tests(unit_tests TEST_PREFIX "unit."
  PROPERTIES TIMEOUT ${PICSIFT_TEST_TIMEOUT}
  DISCOVERY_TIMEOUT 60)

file(GLOB PICSIFT_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*.cpp)
add_executable(e2e_tests ${PICSIFT_E2E_SOURCES})
target_link_libraries(e2e_tests PRIVATE picsift_test_support picsift_warnings ${PICSIFT_GTEST})
target_include_directories(e2e_tests PRIVATE tests/e2e tests)
target_compile_options(e2e_tests PRIVATE ${PICSIFT_TEST_OPTIONS})
add_dependencies(e2e_tests picsift picsift-undo picsift_onethread)
target_compile_definitions(e2e_tests PRIVATE PICSIFT_DEMO="${CMAKE_CURRENT_SOURCE_DIR}/demo")

# Runs the tool where the kernel refuses io_uring, for the tests that the
# readers then read as they do without one.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(seccomp_run tests/support/seccomp_run.c)
  # C: picsift_warnings holds C++ options too.
  target_compile_options(seccomp_run PRIVATE -Wall -Wextra -Wpedantic -Wconversion
                         $<$<BOOL:${PICSIFT_WERROR}>:-Werror>)
  add_dependencies(e2e_tests seccomp_run)
  target_compile_definitions(e2e_tests PRIVATE PICSIFT_SECCOMP_RUN="$<TARGET_FILE:seccomp_run>")
endif()

gtest_discover_tests(e2e_tests TEST_PREFIX "e2e."
  EXTRA_ARGS --binary=$<TARGET_FILE:picsift> --onethread=$<TARGET_FILE:picsift_onethread>
  PROPERTIES TIMEOUT ${PICSIFT_TEST_TIMEOUT}
  DISCOVERY_TIMEOUT 60)

# The read-mes' examples, each run in order over a copy of demo/, must print
# what they show.
find_program(PICSIFT_PYTHON3 python3)
if(PICSIFT_PYTHON3)
  set(picsift_docs_test ${PICSIFT_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/readme_test.py)
  set(picsift_demo ${CMAKE_CURRENT_SOURCE_DIR}/demo)
  add_test(NAME docs.readme
           COMMAND ${picsift_docs_test} shell $<TARGET_FILE:picsift>
                   ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${picsift_demo}
                   ${PROJECT_VERSION} ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME docs.readme_txt
           COMMAND ${picsift_docs_test} console $<TARGET_FILE:picsift>
                   ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/README.txt.in ${picsift_demo})
  set_tests_properties(docs.readme docs.readme_txt PROPERTIES TIMEOUT ${PICSIFT_TEST_TIMEOUT})
else()
  message(STATUS "picsift: python3 missing, the read-me tests are left out")
endif()

# The fuzz corpora, replayed as tests.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/Replay.cmake)
