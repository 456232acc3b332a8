# Builds the programs as standard WebAssembly (WASI preview 1) modules with
# Debian's clang and its wasm32 C and C++ libraries, which the page's own
# runtime (web/wasi.js) runs in a browser and Node's node:wasi here
# (cmake/wasi-run.mjs, CMAKE_CROSSCOMPILING_EMULATOR):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/wasi.cmake
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}) # Platform/WASI.cmake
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
