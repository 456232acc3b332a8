# The programs in a web page: in one script, programs.js, in page/ beside the
# page that runs them, where the tests run the page in Chromium, WebKit and
# Firefox, and cpack packs the page into a ZIP with LICENSE and the README.
set(WEB_PAGE ${PROJECT_BINARY_DIR}/page)
# The programs' module and the runtime that runs it, in one script.
find_program(ESBUILD esbuild REQUIRED)
# Beside the page, not in it: the page's build names it by its content as
# it copies the script in.
set(scripts ${PROJECT_BINARY_DIR}/programs.js)
add_custom_command(
  OUTPUT ${scripts}
  COMMAND ${CMAKE_COMMAND} -DOUT=${scripts} -DSOURCE=${PROJECT_SOURCE_DIR}/web
          -DWASM=${FOREIGN_PAGE_MODULE} -DESBUILD=${ESBUILD}
          -P ${PROJECT_SOURCE_DIR}/cmake/web-programs.cmake
  # The target too: its install step, after the build, puts them in place.
  DEPENDS foreign ${programs} web/wasi.js programs.json cmake/web-programs.cmake
          cmake/program-table.cmake
  VERBATIM)
add_custom_target(scripts ALL DEPENDS ${scripts})

# The page and what serves it, written after the programs' scripts, whose
# hashes it holds (cmake/web-page.cmake, which names its files). Only the
# page and its worker keep their names; the folder holds this build's
# files alone.
include(cmake/web-page.cmake)
set(page_sources ${WEB_PAGE_FILES})
list(REMOVE_ITEM page_sources programs.js)
list(TRANSFORM page_sources PREPEND web/)
list(APPEND page_sources web/texts.js)
# The page's scripts and style are minified by esbuild; the hashes are
# openssl's, in Base64 by coreutils' base64; its first words in Latin are
# web/texts.js's own, under Node (cmake/latin.mjs).
find_program(OPENSSL openssl REQUIRED)
find_program(NODE node REQUIRED)
set(page_outputs ${WEB_PAGE}/index.html ${WEB_PAGE}/sw.js)
add_custom_command(
  OUTPUT ${page_outputs}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${WEB_PAGE} -DSOURCE=${PROJECT_SOURCE_DIR}/web -DESBUILD=${ESBUILD}
          -DOPENSSL=${OPENSSL} -DNODE=${NODE} -DPROGRAMS_SCRIPT=${scripts} -DVERSION=${PROJECT_VERSION}
          -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  DEPENDS ${scripts} ${page_sources} programs.json cmake/program-table.cmake cmake/latin.mjs
          cmake/web-page.cmake cmake/source-date.cmake
  VERBATIM)
add_custom_target(page ALL DEPENDS ${page_outputs})
install(DIRECTORY ${WEB_PAGE}/ DESTINATION .)
install(FILES LICENSE README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
