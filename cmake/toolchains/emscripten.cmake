# Builds the programs to WebAssembly with Debian's emscripten, each as one
# JavaScript file that runs in a page and under Node, which runs them here
# (the platform file names it as CMAKE_CROSSCOMPILING_EMULATOR):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake

# em++ loads acorn, which Debian keeps outside Node's own path, to optimise
# the JavaScript as it links: in the checks here, and in every link.
find_path(NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs REQUIRED
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(ENV{NODE_PATH} ${NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${NODE_MODULES})

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")
