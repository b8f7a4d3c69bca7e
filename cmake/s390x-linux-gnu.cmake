# Cross-building grid2asc for IBM Z Linux (s390x, a big-endian machine) with
# Debian's g++-s390x-linux-gnu; the tests run under qemu-s390x (qemu-user):
#
#   cmake --preset s390x && cmake --build --preset s390x && ctest --preset s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(GRID2ASC_CROSS_TRIPLE s390x-linux-gnu)
set(GRID2ASC_QEMU_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
