# Cross-building grid2asc for 64-bit ARM Linux with Debian's
# g++-aarch64-linux-gnu; the tests run under qemu-aarch64 (qemu-user):
#
#   cmake --preset aarch64 && cmake --build --preset aarch64 && ctest --preset aarch64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRID2ASC_CROSS_TRIPLE aarch64-linux-gnu)
set(GRID2ASC_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
