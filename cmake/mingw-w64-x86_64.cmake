# Cross-building grid2asc for 64-bit Windows with Debian's mingw-w64
# toolchain (package g++-mingw-w64-x86-64-posix), on a Linux machine:
#
#   cmake --preset windows && cmake --build --preset windows
#
# The programs are linked statically (C and C++ runtime, threads), so that
# grid2asc.exe needs no DLL beside it: only the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GRID2ASC_MINGW_TRIPLE x86_64-w64-mingw32)
# The "posix" flavour of the compilers: the threads model that std::thread
# and the test framework need.
set(CMAKE_C_COMPILER ${GRID2ASC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRID2ASC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRID2ASC_MINGW_TRIPLE}-windres)

# Libraries and headers come from the toolchain's own tree, never from the
# build machine's; programs run during the build are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${GRID2ASC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The built programs run under Wine where it is installed (ctest uses it);
# the tests are listed when ctest runs, not at build time, so building needs
# no Wine at all.
find_program(GRID2ASC_WINE NAMES wine wine64)
if(GRID2ASC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRID2ASC_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest is built from the sources that Debian's googletest package ships.
set(GRID2ASC_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
