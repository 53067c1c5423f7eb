# 64-bit ARM (ARMv8 boards with a 64-bit system), Debian's arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TK318_TARGET_TRIPLET aarch64-linux-gnu)
set(TK318_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
