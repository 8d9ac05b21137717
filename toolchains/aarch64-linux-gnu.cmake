# Cross-compile for 64-bit ARM Linux with Debian's aarch64-linux-gnu
# toolchain, and run what is built under qemu-user. Nettle for arm64 is not
# installed on the host: tools/setup-debian --test unpacks its Debian packages into
# a folder of their own, added here to the places the build searches.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(PICSIFT_ARM64_ROOT /usr/aarch64-linux-gnu CACHE PATH
    "the cross C library that the binary links and that qemu loads it with")
set(PICSIFT_ARM64_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/arm64-deps CACHE PATH
    "the arm64 packages that tools/setup-debian --test unpacks (sysroot/)")
get_filename_component(PICSIFT_ARM64_DEPS "${PICSIFT_ARM64_DEPS}" ABSOLUTE)
set(picsift_arm64_sysroot ${PICSIFT_ARM64_DEPS}/sysroot)

set(CMAKE_FIND_ROOT_PATH ${PICSIFT_ARM64_ROOT} ${picsift_arm64_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler knows only its own root; Nettle's headers sit beside it.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${picsift_arm64_sysroot}/usr/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${picsift_arm64_sysroot}/usr/include)
# pkg-config, for builds that link Nettle dynamically, sees arm64's files only.
set(ENV{PKG_CONFIG_LIBDIR} ${picsift_arm64_sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${picsift_arm64_sysroot})

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${PICSIFT_ARM64_ROOT})
