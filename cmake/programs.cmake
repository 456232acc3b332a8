# The programs, built from source here: add_program(), and the hardening
# that every one of them gets.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

# WebAssembly (cmake/toolchains/wasi.cmake) keeps return addresses and code
# out of the memory that a program can write, so a stack protector, RELRO
# and PIE guard nothing there.
set(WASM OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  set(WASM ON)
endif()

# Hardened as Debian builds its own programs, in every build, so that what is
# tested is what ships. Each flag that the compiler or linker may not know is
# tried first.
check_pie_supported()
if(NOT STATIC_PIE AND NOT STATIC_NO_PIE AND NOT WASM)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
set(HARDENING_COMPILE -fstack-protector-strong -Wformat -Werror=format-security)
set(HARDENING_LINK)
# A flag that the compiler only warns of (clang of -fstack-clash-protection for wasm32)
# it does not apply: the check takes warnings as errors, as the build may.
set(CMAKE_REQUIRED_FLAGS -Werror)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "HAVE${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    list(APPEND HARDENING_COMPILE ${flag})
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
if(WASM)
  list(REMOVE_ITEM HARDENING_COMPILE -fstack-protector-strong)
  set(linker_flags)
elseif(WIN32)
  # The stack protector and fortification come from libssp here, which the
  # driver links when it sees the flag. Windows ships no libssp, libgcc or
  # libstdc++ DLL: linked statically, they need only the system's own DLLs.
  # Address space randomisation with high entropy, and no executable data.
  list(APPEND HARDENING_LINK -static -fstack-protector-strong)
  set(linker_flags --dynamicbase --high-entropy-va --nxcompat)
else()
  # The programs call only the C library. Without --as-needed, clang++ links
  # libstdc++ anyway and loading it costs ten times the whole program.
  set(linker_flags --as-needed -z,relro -z,now)
endif()
foreach(flag IN LISTS linker_flags)
  string(MAKE_C_IDENTIFIER "HAVE_LINKER${flag}" have)
  check_linker_flag(CXX "LINKER:${flag}" ${have})
  if(${have})
    list(APPEND HARDENING_LINK "LINKER:${flag}")
  endif()
endforeach()

if(STATIC_PIE)
  # Not through POSITION_INDEPENDENT_CODE: the -pie that it adds to the link
  # comes after -static-pie and makes the program dynamic again.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" HAVE_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT HAVE_STATIC_PIE)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot link a static PIE")
  endif()
endif()

# Each Windows program carries version information, which Explorer shows
# in its Properties, Details: compiled by windres.
if(WIN32)
  enable_language(RC)
  file(STRINGS LICENSE RC_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
endif()

# One of the programs, from source, hardened; static if STATIC_PIE or
# STATIC_NO_PIE says so, unless dynamic is given.
function(add_program target source)
  add_executable(${target} ${source})
  if(WIN32)
    set(RC_PROGRAM ${target})
    # Said as the Serbian Latin page's NAME says it, in the programs' language.
    file(READ ${PROJECT_SOURCE_DIR}/man/sr@latin/${target}.1 page)
    if(NOT page MATCHES "\n\\.SH IME\n${target} \\\\- ([^\n]+)")
      message(FATAL_ERROR "man/sr@latin/${target}.1 has no NAME line")
    endif()
    set(RC_DESCRIPTION "${target}: ${CMAKE_MATCH_1}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/sr@latin/${target}.1)
    configure_file(cmake/version.rc.in ${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/${target}.rc)
  endif()
  target_compile_options(${target} PRIVATE ${HARDENING_COMPILE})
  # Fortification needs optimisation, which a Debug build lacks.
  target_compile_definitions(
    ${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  target_link_options(${target} PRIVATE ${HARDENING_LINK})
  if(STATIC_PIE AND NOT "dynamic" IN_LIST ARGN)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(STATIC_NO_PIE AND NOT "dynamic" IN_LIST ARGN)
    target_link_options(${target} PRIVATE -static)
  elseif(NOT WASM)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  # No program prints a floating-point number: WebAssembly's C library has a
  # printf without them, some 5 KB smaller in each module that the page
  # fetches.
  if(WASM)
    target_link_libraries(${target} PRIVATE c-printscan-no-floating-point)
  endif()
  # The compiler's and the C library's version strings serve no one at run time.
  if(CMAKE_OBJCOPY AND NOT WASM)
    add_custom_command(
      TARGET ${target}
      POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
