# The platform of cmake/toolchains/wasi.cmake, which this CMake does not
# know: a program is a WebAssembly module.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
