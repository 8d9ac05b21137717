# The cross sub-builds (Windows, Linux arm64): whether one is made, and the
# sub-build itself, a Release build of this tree with a toolchain file.
include(ExternalProject)

# Set want in the caller to whether the sub-build that the option asks for
# (AUTO, ON or OFF) is made: AUTO makes it when have is true and otherwise
# says what is missing; ON without have stops the configuration, saying
# what it needs.
function(picsift_cross_wanted option have missing needs)
  set(want "${${option}}")
  if(want STREQUAL "AUTO")
    if(have)
      set(want ON)
    else()
      message(STATUS "picsift: ${missing}")
      set(want OFF)
    endif()
  elseif(want AND NOT have)
    message(FATAL_ERROR "picsift: ${option}=ON needs ${needs}")
  endif()
  set(want "${want}" PARENT_SCOPE)
endfunction()

# Add the sub-build target, built in dir with the toolchain file of
# toolchains/, the further cache settings after ARGS, and the files after
# BYPRODUCTS.
function(picsift_cross_build target dir toolchain)
  cmake_parse_arguments(PARSE_ARGV 3 cross "" "" "ARGS;BYPRODUCTS")
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/toolchains/${toolchain}
      ${cross_ARGS}
      -DCMAKE_BUILD_TYPE=Release
      -DPICSIFT_WERROR=${PICSIFT_WERROR}
      -DPICSIFT_TESTS=${PICSIFT_TESTS}
      -DPICSIFT_SANITIZE=OFF
      -DPICSIFT_FUZZ=OFF
    # The sub-build tracks its own sources; asking it every time costs little.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${cross_BYPRODUCTS})
endfunction()
