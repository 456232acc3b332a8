# The platform of cmake/toolchains/wasi.cmake, which CMake 3.25 does not
# know and CMake 3.31 gives no suffix: a program is a WebAssembly module.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
