# Replays every fuzz target's seed corpus and saved regression inputs as an
# ordinary test, with the normal compiler and the normal core library, so an
# input that once failed keeps being checked in every native build.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" target ${name})
  add_executable(replay_${target} ${source} ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
  target_include_directories(replay_${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(replay_${target} PRIVATE picsift_core picsift_warnings)
  add_test(NAME fuzz.${target}
    COMMAND replay_${target} ${CMAKE_CURRENT_LIST_DIR}/corpus/${target}
            ${CMAKE_CURRENT_LIST_DIR}/regressions/${target})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT ${PICSIFT_TEST_TIMEOUT})
endforeach()
