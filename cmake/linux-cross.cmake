# What the Linux cross builds share (aarch64-linux-gnu.cmake and
# s390x-linux-gnu.cmake set GRID2ASC_CROSS_TRIPLE and the processor, then
# include this): Debian's cross compilers, the target's libraries and
# headers from its own tree, and the built programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${GRID2ASC_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GRID2ASC_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${GRID2ASC_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the target's programs under the emulator, which finds the
# target's C and C++ runtime in the toolchain's tree. Tests are listed when
# ctest runs, so building needs no emulator.
find_program(GRID2ASC_QEMU NAMES qemu-${GRID2ASC_QEMU_ARCH})
if(GRID2ASC_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRID2ASC_QEMU} -L /usr/${GRID2ASC_CROSS_TRIPLE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest is built for the target from the sources of Debian's
# googletest package.
set(GRID2ASC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
