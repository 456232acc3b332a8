# Writes the page into PAGE from the sources in SOURCE and the programs'
# script, PROGRAMS_SCRIPT (or programs.js in PAGE already): a build id, from
# every byte served, that the page shows and that tells its files from
# another build's; the page, which names every script that it runs, each
# of them naming its build in turn; the service worker with the hash of
# every file it keeps (subresource integrity). VERSION is the project's;
# ESBUILD, OPENSSL and NODE the tools, if not those on PATH.
cmake_policy(VERSION 3.25)

# VAR: FILES (in PAGE) as the entries of a JavaScript object, each file's
# name and its integrity hash, the SHA-256 in Base64.
function(sums var)
  set(entries "")
  foreach(file IN LISTS ARGN)
    execute_process(
      COMMAND ${OPENSSL} dgst -sha256 -binary ${PAGE}/${file}
      COMMAND base64 -w0
      OUTPUT_VARIABLE sum COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND entries "'${file}': 'sha256-${sum}'")
  endforeach()
  list(JOIN entries ", " entries)
  set(${var} "${entries}" PARENT_SCOPE)
endfunction()

# SOURCE/FILE into PAGE, followed by the sources named after THEN if any, with
# @VARIABLES@ replaced, minified by esbuild (ESBUILD), which leaves out what
# is for the reader of the source, not for a student's download: measured,
# it gives fewer bytes gzipped than the sources as they are.
function(minified file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" THEN)
  set(text "")
  foreach(source IN ITEMS ${file} LISTS arg_THEN)
    file(READ ${SOURCE}/${source} part)
    string(APPEND text "${part}")
  endforeach()
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE ${PAGE}/${file}.in "${text}")
  cmake_path(GET file EXTENSION LAST_ONLY kind)
  string(SUBSTRING ${kind} 1 -1 kind)
  execute_process(
    COMMAND ${ESBUILD} --minify --charset=utf8 --log-level=warning --loader=${kind}
    INPUT_FILE ${PAGE}/${file}.in
    OUTPUT_FILE ${PAGE}/${file} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${PAGE}/${file}.in)
endfunction()

# The programs, in the order of the project's table of them; their script,
# PROGRAMS_SCRIPT, is copied in, its @WEB_BUILD@ to be filled in below, unless
# the page's folder holds one already.
include(${CMAKE_CURRENT_LIST_DIR}/program-table.cmake)
if(PROGRAMS_SCRIPT)
  configure_file(${PROGRAMS_SCRIPT} ${PAGE}/programs.js COPYONLY)
endif()

# First every file as served but for the build's id and the hashes,
# which come from them: @WEB_BUILD@ and @WEB_SUMS@ stay as they are.
set(PROJECT_VERSION ${VERSION})
set(WEB_BUILD @WEB_BUILD@)
set(WEB_SUMS @WEB_SUMS@)
# The tools, found by the build; run by hand, those on PATH.
foreach(tool IN ITEMS esbuild openssl node)
  string(TOUPPER ${tool} var)
  if(NOT ${var})
    set(${var} ${tool})
  endif()
endforeach()
# Each program's row of the page's texts (web/texts.js), from the table:
# its name and what it does, in Serbian Cyrillic and in English.
set(WEB_PROGRAM_TEXTS "")
foreach(program IN LISTS PROGRAMS)
  string(APPEND WEB_PROGRAM_TEXTS "\n    ${program}: ['${program}: ${PROGRAM_${program}_DESCRIPTION_SR}',"
         " '${program}: ${PROGRAM_${program}_DESCRIPTION_EN}'],")
endforeach()
minified(page.js)
minified(page.css)
# The page's words come with the loader, which says its failures in them:
# after it, so that it asks for the program before they are read.
minified(loader.js THEN texts.js)
minified(sw.js)
# The page lists the programs, and its words in Latin come from texts.js,
# the one table of them, its first column, Cyrillic, in Latin letters: each
# element's text (data-text, the status's data-failure) or name (data-label).
set(WEB_OPTIONS "")
foreach(program IN LISTS PROGRAMS)
  string(APPEND WEB_OPTIONS "  <option value=\"${program}\" data-text=\"${program}\"></option>\n")
endforeach()
file(READ ${SOURCE}/index.html html)
string(CONFIGURE "${html}" html @ONLY)
file(READ ${SOURCE}/texts.js words)
string(CONFIGURE "${words}" words @ONLY)
string(REGEX MATCHALL "data-(text|label|failure)=\"[a-z]+\"" marks "${html}")
list(REMOVE_DUPLICATES marks)
# Each mark's text, then what each program does, in Latin as the page says
# it (cmake/latin.mjs): all of them in one JSON list, in that order.
set(cyrillic "[]")
set(i 0)
foreach(mark IN LISTS marks)
  string(REGEX MATCH "data-([a-z]+)=\"([a-z]+)\"" mark "${mark}")
  set(key ${CMAKE_MATCH_2})
  if(NOT words MATCHES "\n    ${key}: \\[[ \n]*'([^']*)'")
    message(FATAL_ERROR "web/texts.js has no text ${key}, which index.html names")
  endif()
  set(text "${CMAKE_MATCH_1}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(JSON cyrillic SET "${cyrillic}" ${i} "\"${text}\"")
  math(EXPR i "${i} + 1")
endforeach()
foreach(program IN LISTS PROGRAMS)
  string(JSON cyrillic SET "${cyrillic}" ${i} "\"${PROGRAM_${program}_DESCRIPTION_SR}\"")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${PAGE}/texts.json "${cyrillic}")
execute_process(
  COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/latin.mjs ${SOURCE}/texts.js
  INPUT_FILE ${PAGE}/texts.json
  OUTPUT_VARIABLE latin COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${PAGE}/texts.json)
set(i 0)
foreach(mark IN LISTS marks)
  string(REGEX MATCH "data-([a-z]+)=\"([a-z]+)\"" mark "${mark}")
  set(kind ${CMAKE_MATCH_1})
  string(JSON text GET "${latin}" ${i})
  math(EXPR i "${i} + 1")
  # The build's line names the version and the build, as the page fills it.
  string(REPLACE "{version}" "${VERSION}" text "${text}")
  string(REPLACE "{build}" "@WEB_BUILD@" text "${text}")
  if(kind STREQUAL "label")
    string(REPLACE "${mark}" "aria-label=\"${text}\" ${mark}" html "${html}")
  else()
    string(REPLACE "${mark}>" "${mark}>${text}" html "${html}")
  endif()
endforeach()
file(WRITE ${PAGE}/index.html "${html}")
# An app's shortcut to each program, with what it does, in the manifest's
# language, the page's Latin.
set(WEB_SHORTCUTS "")
foreach(program IN LISTS PROGRAMS)
  string(JSON text GET "${latin}" ${i})
  math(EXPR i "${i} + 1")
  string(APPEND WEB_SHORTCUTS "    {\"name\": \"${program}\", \"description\": \"${text}\","
         " \"url\": \"index.html?program=${program}\"},\n")
endforeach()
string(REGEX REPLACE ",\n$" "\n" WEB_SHORTCUTS "${WEB_SHORTCUTS}")
configure_file(${SOURCE}/manifest.json ${PAGE}/manifest.json @ONLY)
foreach(file IN ITEMS icon.png icon-512.png)
  configure_file(${SOURCE}/${file} ${PAGE}/${file} COPYONLY)
endforeach()
set(configured index.html loader.js page.js programs.js page.css sw.js manifest.json)
set(kept index.html loader.js page.js programs.js page.css manifest.json icon.png icon-512.png)

# The build's id: every file served, each as it is written now.
set(all "")
foreach(file IN LISTS kept ITEMS sw.js)
  file(SHA256 ${PAGE}/${file} sum)
  string(APPEND all "${sum} ${file}\n")
endforeach()
string(SHA256 WEB_BUILD "${all}")
string(SUBSTRING ${WEB_BUILD} 0 10 WEB_BUILD)

# FILE in PAGE with @WEB_BUILD@ filled in, and the string "@WEB_SUMS@",
# which stands for the object of hashes, once they are known.
function(fill file)
  file(READ ${PAGE}/${file} text)
  if(WEB_SUMS MATCHES "sha256")
    string(REPLACE "\"@WEB_SUMS@\"" "{${WEB_SUMS}}" text "${text}")
  endif()
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE ${PAGE}/${file} "${text}")
endfunction()
foreach(file IN LISTS configured)
  fill(${file})
endforeach()
# The worker holds the hash of every file it keeps, as filled in.
sums(WEB_SUMS ${kept})
fill(sw.js)
