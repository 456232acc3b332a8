# Builds the programs as standard WebAssembly (WASI preview 1) modules with
# Debian's clang and its wasm32 C and C++ libraries, which the page's own
# runtime (web/wasi.js) runs in a browser and Node's node:wasi here
# (cmake/wasi-run.mjs, CMAKE_CROSSCOMPILING_EMULATOR):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasi.cmake
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# Debian's clang++, of whichever version the release ships (14 on Debian 12,
# 19 on Debian 13): lld, libc++-dev-wasm32 and libclang-rt-dev-wasm32 bring
# the linker and the wasm32 libraries of that same version. One it cannot
# find is named here with its package, not left to the test compile.
find_program(WASI_CXX clang++)
if(NOT WASI_CXX)
  message(FATAL_ERROR "no clang++ on PATH: apt-get install clang")
endif()
set(CMAKE_CXX_COMPILER ${WASI_CXX})
function(wasi_needs print package)
  execute_process(COMMAND ${WASI_CXX} --target=${CMAKE_CXX_COMPILER_TARGET}
                          --sysroot=${CMAKE_SYSROOT} ${print}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${WASI_CXX} ${print} finds nothing: apt-get install ${package}")
  endif()
endfunction()
# Debian's clang runs the linker of its own version, wasm-ld-14 or -19.
execute_process(COMMAND ${WASI_CXX} -dumpversion OUTPUT_VARIABLE version)
string(REGEX MATCH "^[0-9]+" major "${version}")
wasi_needs(-print-prog-name=wasm-ld-${major} lld)
wasi_needs(-print-libgcc-file-name libclang-rt-dev-wasm32)
wasi_needs(-print-file-name=libc++.a libc++-dev-wasm32)
wasi_needs(-print-file-name=libc++abi.a libc++-dev-wasm32)
wasi_needs(-print-file-name=libc.a wasi-libc)
# A program is a WebAssembly module: Platform/WASI.cmake says so. CMake 3.25
# (Debian 12) finds it on the module path; CMake 3.31 (Debian 13) has a
# WASI platform of its own, without the suffix, which it prefers there, so
# the file is also read as the rules that override the platform's.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/Platform/WASI.cmake)
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")

# A read waits for a typed line, and a page cannot block: binaryen's
# Asyncify lets the module unwind at fd_read and be resumed once the line
# is there. Only fd_read may unwind, and only the functions that can be on
# the stack when it does are instrumented: the programs' own, and the C
# library's from getc to the read (wasi_read_path, by the names the link
# keeps until then). One missing breaks the first read in the page, which the
# test page_runtime shows; an extra one costs bytes only. The names and
# the producers go once the module is done. The link is given no -O: with
# one, clang runs wasm-opt itself first, which drops the names. Done as the
# last step of each link, so that what is tested is what ships.
find_program(WASM_OPT wasm-opt REQUIRED)
# The link rule for the functions that can be on the stack at a read, given
# by the names the link keeps (with * for any), from the module's entry on.
# Set again in a folder whose module has other entries (web/CMakeLists.txt).
macro(wasi_read_path)
  set(read_path ${ARGN})
  list(JOIN read_path , read_path)
  set(CMAKE_CXX_LINK_EXECUTABLE
      "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET>.linked <LINK_LIBRARIES>"
      "${WASM_OPT} --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read \"--pass-arg=asyncify-onlylist@${read_path}\" -Oz --strip-debug --strip-producers <TARGET>.linked -o <TARGET>"
  )
  unset(read_path)
endmacro()
# The C library's part of it, below the programs' own functions.
set(WASI_LIBC_READ_PATH getc __uflow __stdio_read readv read __wasi_fd_read)
wasi_read_path(_start __original_main "(anonymous namespace)::*" ${WASI_LIBC_READ_PATH})

find_program(NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE} ${CMAKE_CURRENT_LIST_DIR}/../wasi-run.mjs)
set(CROSSCOMPILING_EMULATOR_NAME Node)
set(CROSSCOMPILING_EMULATOR_PACKAGE nodejs)
