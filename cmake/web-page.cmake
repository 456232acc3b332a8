# Writes the page into PAGE from the sources in SOURCE and the programs'
# script, PROGRAMS_SCRIPT: every file but index.html and sw.js named by its
# content (programs.3f2a9c1e.js), as static sites are built, so that the
# page names exactly the bytes of its build and a changed file is a new
# file to any upload tool and any cache; the page, with a build id that is
# its own hash, which names every script that it runs; the service worker
# with the hash of every file it keeps (subresource integrity). Every file
# is dated with the sources' time (cmake/source-date.cmake). VERSION is the
# project's; ESBUILD, OPENSSL and NODE the tools, if not those on PATH.
#
# Included rather than run, it only names the page's files, WEB_PAGE_FILES,
# each written after those it names.
set(WEB_PAGE_FILES icon.png icon-512.png manifest.json page.css page.js programs.js loader.js
                   index.html sw.js)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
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

# The variable that stands for FILE's name in the sources: @WEB_PAGE_CSS@
# for page.css.
function(name_var var file)
  string(TOUPPER "WEB_${file}" name)
  string(MAKE_C_IDENTIFIER "${name}" name)
  set(${var} ${name} PARENT_SCOPE)
endfunction()

# FILE, as written in PAGE, renamed by the first 8 hex digits of its
# SHA-256, before its extension; the sources' @WEB_...@ for it is set to
# that name, and it joins SERVED.
macro(named file)
  file(SHA256 ${PAGE}/${file} sum)
  string(SUBSTRING ${sum} 0 8 sum)
  string(REGEX REPLACE "^([^.]+)\\." "\\1.${sum}." as ${file})
  file(RENAME ${PAGE}/${file} ${PAGE}/${as})
  name_var(var ${file})
  set(${var} ${as})
  list(APPEND served ${as})
endmacro()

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
  # The worker's hashes, an object in place of the string that holds it.
  string(REPLACE "'@WEB_SUMS@'" "@WEB_SUMS@" text "${text}")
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

# The programs in the order of the project's table of them, and the
# sources' time.
include(${CMAKE_CURRENT_LIST_DIR}/program-table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source-date.cmake)
set(PROJECT_VERSION ${VERSION})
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

# The page lists the programs, and its words in Latin come from texts.js,
# the one table of them, its first column, Cyrillic, in Latin letters: each
# element's text (data-text, the status's data-failure) or name (data-label).
set(WEB_OPTIONS "")
foreach(program IN LISTS PROGRAMS)
  string(APPEND WEB_OPTIONS "  <option value=\"${program}\" data-text=\"${program}\"></option>\n")
endforeach()
file(READ ${SOURCE}/index.html html)
file(READ ${SOURCE}/texts.js words)
string(CONFIGURE "${words}" words @ONLY)
string(REGEX MATCHALL "data-(text|label|failure)=\"[a-z]+\"" marks "${html}${WEB_OPTIONS}")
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
# An app's shortcut to each program, with what it does, in the manifest's
# language, the page's Latin, which follows the marks' in the list.
list(LENGTH marks i)
set(WEB_SHORTCUTS "")
foreach(program IN LISTS PROGRAMS)
  string(JSON text GET "${latin}" ${i})
  math(EXPR i "${i} + 1")
  string(APPEND WEB_SHORTCUTS "    {\"name\": \"${program}\", \"description\": \"${text}\","
         " \"url\": \"index.html?program=${program}\"},\n")
endforeach()
string(REGEX REPLACE ",\n$" "\n" WEB_SHORTCUTS "${WEB_SHORTCUTS}")

# Only this build's files: another's, left in PAGE, would be served too.
file(GLOB old ${PAGE}/*)
if(old)
  file(REMOVE_RECURSE ${old})
endif()
file(MAKE_DIRECTORY ${PAGE})
set(served "")
foreach(file IN LISTS WEB_PAGE_FILES)
  if(file MATCHES "\\.png$")
    configure_file(${SOURCE}/${file} ${PAGE}/${file} COPYONLY)
  elseif(file STREQUAL "programs.js")
    configure_file(${PROGRAMS_SCRIPT} ${PAGE}/${file} COPYONLY)
  elseif(file STREQUAL "manifest.json")
    configure_file(${SOURCE}/${file} ${PAGE}/${file} @ONLY)
  elseif(file STREQUAL "loader.js")
    # The page's words come with the loader, which says its failures in
    # them: after it, so that it asks for the program before they are read.
    minified(loader.js THEN texts.js)
  elseif(file MATCHES "\\.(js|css)$" AND NOT file STREQUAL "sw.js")
    minified(${file})
  endif()
  if(NOT file MATCHES "^(index\\.html|sw\\.js)$")
    named(${file})
  endif()
endforeach()

# The page, with every file's name, each element's text in Latin.
set(WEB_BUILD @WEB_BUILD@)
string(CONFIGURE "${html}" html @ONLY)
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
# The build's id: the page's own hash, the page as it is but for the id,
# which names every other file by its content.
string(SHA256 WEB_BUILD "${html}")
string(SUBSTRING ${WEB_BUILD} 0 10 WEB_BUILD)
string(CONFIGURE "${html}" html @ONLY)
file(WRITE ${PAGE}/index.html "${html}")
list(APPEND served index.html)

# The worker holds the hash of every file it keeps.
sums(WEB_SUMS ${served})
set(WEB_SUMS "{${WEB_SUMS}}")
minified(sw.js)

# Dated with the sources, so that a build whose bytes differ has other
# dates, for an upload tool that goes by size and time (rsync -a, cp -p).
source_date(date ${SOURCE} ${SOURCE}/* ${PROGRAMS_SCRIPT})
if(NOT date)
  message(FATAL_ERROR "no time for the sources in ${SOURCE}: set SOURCE_DATE_EPOCH")
endif()
file(GLOB written ${PAGE}/*)
execute_process(COMMAND touch -d @${date} ${written} COMMAND_ERROR_IS_FATAL ANY)
