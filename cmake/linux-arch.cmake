# The programs for Linux on another architecture (LINUX_ARCH): this project
# cross-built through cmake/linux-cross.cmake in a build of its own, static,
# installed stripped into linux/stage, and imported here, where the tests run
# them under the emulator that the toolchain names and cpack packs them with
# the manual pages into a tarball.
include(ExternalProject)
block(PROPAGATE emulator)
  include(${PROJECT_SOURCE_DIR}/cmake/linux-cross.cmake)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
endblock()
find_program(EMULATOR ${emulator} REQUIRED)
# Debian's armhf C library has no static-PIE start file (rcrt1.o).
if(LINUX_ARCH STREQUAL "armhf")
  set(static -DSTATIC_NO_PIE:BOOL=ON)
else()
  set(static -DSTATIC_PIE:BOOL=ON)
endif()
set(LINUX_STAGE ${PROJECT_BINARY_DIR}/linux/stage)
import_programs(programs ${LINUX_STAGE}/${CMAKE_INSTALL_BINDIR} "")
ExternalProject_Add(
  linux
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/linux
  CMAKE_CACHE_ARGS
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/linux-cross.cmake
    -DLINUX_ARCH:STRING=${LINUX_ARCH} ${static}
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DBUILD_TESTING:BOOL=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --strip --prefix ${LINUX_STAGE}
  BUILD_BYPRODUCTS ${programs})
install(PROGRAMS ${programs} DESTINATION ${CMAKE_INSTALL_BINDIR})
