# Writes OUT, the programs' script: the page's runtime (SOURCE/wasi.js) and
# the module WASM that holds every program, in Base64 by coreutils' base64,
# with the programs' names in the order of the project's table of them;
# minified by ESBUILD. The page names it in its own HTML, so that the
# programs come with the page and wait for no other script; the page's
# build names it by its content (cmake/web-page.cmake).
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/program-table.cmake)

file(READ ${SOURCE}/wasi.js text)
execute_process(COMMAND base64 -w0 ${WASM} OUTPUT_VARIABLE module COMMAND_ERROR_IS_FATAL ANY)
list(JOIN PROGRAMS "', '" names)
string(APPEND text "konzolaPrograms('${module}', ['${names}']);\n")
file(WRITE ${OUT}.in "${text}")
execute_process(
  COMMAND ${ESBUILD} --minify --charset=utf8 --log-level=warning --loader=js
  INPUT_FILE ${OUT}.in
  OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT}.in)
