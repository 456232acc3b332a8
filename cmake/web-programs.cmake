# Writes PAGE/programs.js: the page's runtime (SOURCE/wasi.js) and the
# programs' modules, each in Base64 by coreutils' base64, in the order of
# the project's table of them (TABLE), from the folder WASM; minified by
# ESBUILD. The page names it in its own HTML, so that the programs come
# with the page and wait for no other script.
cmake_policy(VERSION 3.25)

file(READ ${TABLE} table)
string(JSON count LENGTH "${table}" programs)
math(EXPR last "${count} - 1")
file(READ ${SOURCE}/wasi.js text)
string(APPEND text "konzolaPrograms({\n")
foreach(at RANGE ${last})
  string(JSON name GET "${table}" programs ${at} name)
  execute_process(COMMAND base64 -w0 ${WASM}/${name}.wasm OUTPUT_VARIABLE module
                  COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND text "  ${name}: '${module}',\n")
endforeach()
string(APPEND text "});\n")
file(WRITE ${PAGE}/programs.js.in "${text}")
execute_process(
  COMMAND ${ESBUILD} --minify --charset=utf8 --log-level=warning --loader=js
  INPUT_FILE ${PAGE}/programs.js.in
  OUTPUT_FILE ${PAGE}/programs.js COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${PAGE}/programs.js.in)
