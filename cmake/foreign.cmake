# The programs built for another platform by FOREIGN_TOOLCHAIN, and tested
# here. The tests stay native: the harness drives each program through this
# machine's pipes, terminals, signals and /proc, and so do the other tests.
# So the programs are built by a build of this project of their own, in
# foreign/, with that toolchain. It is configured now, as this one is, so
# that its toolchain can say what runs its programs here (its
# CMAKE_CROSSCOMPILING_EMULATOR: wine, QEMU or Node): it writes that to
# foreign/target.cmake as PROGRAMS_SYSTEM, PROGRAMS_SUFFIX and
# PROGRAMS_RUNNER. It is built before the tests, installed into
# foreign/stage, and its programs are imported here as chargroup, balancept
# and digitmax.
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
execute_process(
  COMMAND
    ${environment} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${foreign} -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${FOREIGN_TOOLCHAIN} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -DBUILD_TESTING=OFF ${options}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the build in ${foreign} failed to configure:\n${output}")
endif()
include(${foreign}/target.cmake)
if(NOT PROGRAMS_RUNNER)
  message(FATAL_ERROR "${FOREIGN_TOOLCHAIN} names no CMAKE_CROSSCOMPILING_EMULATOR to run "
                      "its programs here")
endif()
# Found now, so that a missing emulator fails here and not in every test.
list(POP_FRONT PROGRAMS_RUNNER runner)
find_program(FOREIGN_RUNNER ${runner} REQUIRED)
list(PREPEND PROGRAMS_RUNNER ${FOREIGN_RUNNER})

set(programs)
foreach(program IN LISTS PROGRAMS)
  set(path ${FOREIGN_STAGE}/${CMAKE_INSTALL_BINDIR}/${program}${PROGRAMS_SUFFIX})
  list(APPEND programs ${path})
  add_executable(${program} IMPORTED GLOBAL)
  set_target_properties(${program} PROPERTIES IMPORTED_LOCATION ${path})
endforeach()
# Installed as each package wants them, stripped but for scripts.
if(PROGRAMS_SYSTEM STREQUAL "Emscripten")
  set(strip)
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
