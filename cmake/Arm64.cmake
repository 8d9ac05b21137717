# The Linux arm64 build: picsift cross-compiled for aarch64 as a sub-build,
# its unit tests and the same end-to-end tests run under qemu-user, and its
# Debian package checked like the native one and against it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  return()  # the native build is the arm64 build
endif()
find_program(PICSIFT_AARCH64_CXX aarch64-linux-gnu-g++)
find_program(PICSIFT_AARCH64_OBJDUMP aarch64-linux-gnu-objdump)
find_program(PICSIFT_QEMU_AARCH64 qemu-aarch64)
set(PICSIFT_ARM64_DEPS ${CMAKE_CURRENT_SOURCE_DIR}/build/arm64-deps CACHE PATH
    "the arm64 packages that tools/fetch-arm64-deps unpacks (sysroot/)")
set(PICSIFT_ARM64_ROOT /usr/aarch64-linux-gnu CACHE PATH
    "the cross C library that the binary links and that qemu loads it with")

set(have_tools FALSE)
if(PICSIFT_AARCH64_CXX AND PICSIFT_AARCH64_OBJDUMP AND PICSIFT_QEMU_AARCH64
   AND EXISTS ${PICSIFT_ARM64_DEPS}/sysroot/usr/lib/aarch64-linux-gnu/libnettle.a
   AND EXISTS ${PICSIFT_ARM64_DEPS}/sysroot/usr/lib/aarch64-linux-gnu/liburing.a)
  set(have_tools TRUE)
endif()
string(CONCAT needs "aarch64-linux-gnu-g++, aarch64-linux-gnu-objdump, qemu-aarch64 and the "
       "arm64 packages in ${PICSIFT_ARM64_DEPS} (tools/setup-debian --test installs them all)")
picsift_cross_wanted(PICSIFT_ARM64_BUILD ${have_tools}
  "aarch64 cross compiler, qemu-aarch64 or the arm64 packages missing, no arm64 build" "${needs}")
if(NOT want)
  return()
endif()

set(arm64_dir ${CMAKE_BINARY_DIR}/arm64)
picsift_cross_build(picsift_arm64 ${arm64_dir} aarch64-linux-gnu.cmake
  ARGS -DPICSIFT_ARM64_DEPS=${PICSIFT_ARM64_DEPS} -DPICSIFT_ARM64_ROOT=${PICSIFT_ARM64_ROOT}
  BYPRODUCTS ${arm64_dir}/picsift ${arm64_dir}/picsift-undo ${arm64_dir}/unit_tests
             ${arm64_dir}/picsift_onethread)

if(NOT PICSIFT_TESTS)
  return()
endif()
add_dependencies(e2e_tests picsift_arm64)

# gtest's death tests start the test binary again by its argv[0], which the
# host cannot run without the emulator: argv[0] is this script, which starts
# the emulator.
set(arm64_unit ${CMAKE_BINARY_DIR}/arm64-unit-tests)
file(WRITE ${arm64_unit}
     "#!/bin/sh\nexec '${PICSIFT_QEMU_AARCH64}' -L '${PICSIFT_ARM64_ROOT}' -0 \"$0\" "
     "'${arm64_dir}/unit_tests' \"$@\"\n")
file(CHMOD ${arm64_unit} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_test(NAME arm64.unit COMMAND ${arm64_unit})
set_tests_properties(arm64.unit PROPERTIES TIMEOUT ${PICSIFT_TEST_TIMEOUT})

# The native harness runs the arm64 binaries under qemu, which finds their C
# library through QEMU_LD_PREFIX.
set(arm64_env QEMU_LD_PREFIX=${PICSIFT_ARM64_ROOT})
gtest_discover_tests(e2e_tests TEST_PREFIX "arm64."
  EXTRA_ARGS --binary=${arm64_dir}/picsift --onethread=${arm64_dir}/picsift_onethread
             --emulator=${PICSIFT_QEMU_AARCH64}
  PROPERTIES ENVIRONMENT ${arm64_env} TIMEOUT ${PICSIFT_TEST_TIMEOUT}
  DISCOVERY_TIMEOUT 60)

# The arm64 package, checked like the native one (lintian, modes, files, the
# same files from cmake --install), then against the native build. cpack
# brings the arm64 build up to date first, which must not happen under tests
# that are running its binary.
if(TARGET picsift_generated_files AND PICSIFT_DPKG_DEB)
  add_test(NAME arm64.deb
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/deb_test.sh
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${arm64_dir} ${PROJECT_VERSION}
                   arm64 ${PICSIFT_QEMU_AARCH64})
  add_test(NAME arm64.package
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/arm64_test.sh
                   ${CMAKE_CPACK_COMMAND} ${CMAKE_COMMAND} ${arm64_dir} $<TARGET_FILE:picsift>
                   ${PROJECT_VERSION} ${PICSIFT_AARCH64_OBJDUMP} ${PICSIFT_QEMU_AARCH64}
                   ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(arm64.deb arm64.package PROPERTIES ENVIRONMENT ${arm64_env}
                       RUN_SERIAL TRUE)
endif()
