# Cross-compiles for Linux on ARM with Debian's cross compilers, and names the
# emulator that runs the programs here:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-cross.cmake -DLINUX_ARCH=aarch64
# LINUX_ARCH is aarch64 (g++-aarch64-linux-gnu) or armhf, 32-bit ARM with
# hard float (g++-arm-linux-gnueabihf).
if(LINUX_ARCH STREQUAL "aarch64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(triplet aarch64-linux-gnu)
  set(qemu qemu-aarch64)
elseif(LINUX_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(triplet arm-linux-gnueabihf)
  set(qemu qemu-arm)
else()
  message(FATAL_ERROR "LINUX_ARCH is \"${LINUX_ARCH}\": aarch64 or armhf")
endif()
# The checks that compile a test program read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINUX_ARCH)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# Where the cross C library lives, which the emulator needs for a dynamic
# program's loader: qemu -L /usr/<triplet>.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Looked for at each configure, never kept from an earlier one; what it is
# called and which Debian package brings it, for the message if it is missing.
find_program(QEMU ${qemu}-static NO_CACHE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU} -L ${CMAKE_FIND_ROOT_PATH})
set(CROSSCOMPILING_EMULATOR_NAME ${qemu})
set(CROSSCOMPILING_EMULATOR_PACKAGE qemu-user-static)
