# The programs built for another platform by FOREIGN_TOOLCHAIN, and tested
# here. The tests stay native: the harness drives each program through this
# machine's pipes, terminals, signals and /proc, and so do the other tests.
# So the programs are built by a build of this project of their own, in
# foreign/, with that toolchain. It is configured now, as this one is, so
# that its toolchain can say what runs its programs here (its
# CMAKE_CROSSCOMPILING_EMULATOR: wine, QEMU or Node): it writes that to
# foreign/target.cmake as PROGRAMS_SYSTEM, PROGRAMS_SUFFIX and
# PROGRAMS_RUNNER, with the runner's name and Debian package. It is built
# before the tests, installed into foreign/stage, and its programs are
# imported here under their own names.
include(ExternalProject)

set(foreign ${PROJECT_BINARY_DIR}/foreign)
set(FOREIGN_STAGE ${foreign}/stage)
# The linker, objcopy and strip each stamp a .exe's header with the time
# they run, unless SOURCE_DATE_EPOCH gives one: 0, no time, so that two
# builds of a commit give the same bytes.
set(environment ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
# The options of a program's build that a preset may set here.
set(options)
foreach(option IN ITEMS LINUX_ARCH STATIC_PIE STATIC_NO_PIE CMAKE_COMPILE_WARNING_AS_ERROR)
  if(DEFINED ${option})
    list(APPEND options -D${option}=${${option}})
  endif()
endforeach()
# What the toolchain decided (the compiler, the runner, the processor) stays
# in foreign/ only while the toolchain and these options stay: a folder
# reconfigured for another processor is configured afresh.
set(configured_for "${FOREIGN_TOOLCHAIN};${CMAKE_BUILD_TYPE};${CMAKE_CXX_FLAGS};${options}")
set(fresh)
if(EXISTS ${foreign}/configured-for.txt)
  file(READ ${foreign}/configured-for.txt before)
  if(NOT before STREQUAL configured_for)
    set(fresh --fresh)
  endif()
endif()
execute_process(
  COMMAND
    ${environment} ${CMAKE_COMMAND} ${fresh} -S ${PROJECT_SOURCE_DIR} -B ${foreign} -G
    ${CMAKE_GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${FOREIGN_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DBUILD_TESTING=OFF ${options}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the build in ${foreign} failed to configure:\n${output}")
endif()
file(WRITE ${foreign}/configured-for.txt "${configured_for}")
# Whether the runner is there is the tests' concern (tests/CMakeLists.txt):
# a build that runs none needs none.
include(${foreign}/target.cmake)

set(programs)
foreach(program IN LISTS PROGRAMS)
  set(path ${FOREIGN_STAGE}/${CMAKE_INSTALL_BINDIR}/${program}${PROGRAMS_SUFFIX})
  list(APPEND programs ${path})
  add_executable(${program} IMPORTED GLOBAL)
  set_target_properties(${program} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()
# Installed as each package wants them, stripped: a WebAssembly module as it
# is linked (cmake/toolchains/wasi.cmake). For the web, beside them, the
# page's one module of all of them (web/CMakeLists.txt).
if(PROGRAMS_SYSTEM STREQUAL "WASI")
  set(strip)
  set(FOREIGN_PAGE_MODULE ${FOREIGN_STAGE}/${CMAKE_INSTALL_LIBDIR}/programs.wasm)
  list(APPEND programs ${FOREIGN_PAGE_MODULE})
else()
  set(strip --strip)
endif()
ExternalProject_Add(
  foreign
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${foreign}
  CONFIGURE_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_COMMAND ${environment} ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ${environment} ${CMAKE_COMMAND} --install <BINARY_DIR> ${strip} --prefix
                  ${FOREIGN_STAGE}
  BUILD_BYPRODUCTS ${programs})
