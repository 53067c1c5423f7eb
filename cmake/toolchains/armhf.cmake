# 32-bit ARM with hardware floating point (ARMv7 and later boards with a 32-bit system),
# Debian's armhf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TK318_TARGET_TRIPLET arm-linux-gnueabihf)
set(TK318_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
# GCC notes every std::map call that it passes as GCC 7.1 changed for this ABI; all of the
# program is built by one compiler, so that change does not meet it.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
