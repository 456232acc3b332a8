# Writes OUT, the programs' script: the page's runtime (SOURCE/wasi.js) and
# the programs' modules from the folder WASM, each in Base64 by coreutils'
# base64, in the order of the project's table of them; minified by ESBUILD.
# The page names it in its own HTML, so that the programs come with the
# page and wait for no other script. @WEB_BUILD@ stays, for the page's
# build to fill in as it copies the script into the page
# (cmake/web-page.cmake): the loader runs no program of another build.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/program-table.cmake)

file(READ ${SOURCE}/wasi.js text)
string(APPEND text "konzolaPrograms('@WEB_BUILD@', {\n")
foreach(name IN LISTS PROGRAMS)
  execute_process(COMMAND base64 -w0 ${WASM}/${name}.wasm OUTPUT_VARIABLE module
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND text "  ${name}: '${module}',\n")
endforeach()
string(APPEND text "});\n")
file(WRITE ${OUT}.in "${text}")
execute_process(
  COMMAND ${ESBUILD} --minify --charset=utf8 --log-level=warning --loader=js
  INPUT_FILE ${OUT}.in
  OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUT}.in)
