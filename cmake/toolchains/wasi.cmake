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
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--strip-all)

# A read waits for a typed line, and a page cannot block: binaryen's
# Asyncify lets the module unwind at fd_read and be resumed once the line
# is there. Only fd_read may unwind; every function that can reach it is
# instrumented. Done as the last step of each link, so that what is tested
# is what ships.
find_program(WASM_OPT wasm-opt REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET>.linked <LINK_LIBRARIES>"
    "${WASM_OPT} -Oz --asyncify --pass-arg=asyncify-imports@wasi_snapshot_preview1.fd_read <TARGET>.linked -o <TARGET>"
)

find_program(NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NODE} ${CMAKE_CURRENT_LIST_DIR}/../wasi-run.mjs)
set(CROSSCOMPILING_EMULATOR_NAME Node)
set(CROSSCOMPILING_EMULATOR_PACKAGE nodejs)
