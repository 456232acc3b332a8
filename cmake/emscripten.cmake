# Builds the programs to WebAssembly with Debian's emscripten, each as one
# JavaScript file that runs in a page and under Node:
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake, with NODE_PATH set to
# the folder that holds acorn (/usr/share/nodejs), which em++ loads to
# optimise the JavaScript.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")

# The glue between a program and the page: its streams, in which a read
# suspends the program (Asyncify) until the bytes are there; and what runs
# main and reports its status. Naming the import in full matters: "fd_read"
# alone leaves the read half instrumented.
set(web ${CMAKE_CURRENT_LIST_DIR}/../web)
set(WEB_GLUE ${web}/streams.js ${web}/start.js ${web}/node.js)
# The smallest code, with the wasm inside the script and compiled as it
# loads: a page opened from disk may load a script but fetch nothing. Each
# run is a fresh instance from the function konzola(), which the script
# defines and which, under Node, it calls at once (node.js). The programs
# use no heap; the runtime takes one block, for Asyncify to keep the stack of
# a suspended read, and emmalloc is 8 KB smaller than dlmalloc.
add_link_options(
  -Oz "SHELL:--js-library ${web}/streams.js" "SHELL:--pre-js ${web}/start.js"
  "SHELL:--extern-post-js ${web}/node.js" -sMODULARIZE -sEXPORT_NAME=konzola -sASYNCIFY
  -sASYNCIFY_IMPORTS=wasi_snapshot_preview1.fd_read -sINVOKE_RUN=0 -sSINGLE_FILE
  -sWASM_ASYNC_COMPILATION=0 -sFILESYSTEM=0 -sENVIRONMENT=web,node -sMALLOC=emmalloc)
unset(web)
