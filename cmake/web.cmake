# The programs in a web page: this project built with emscripten in a build
# of its own, its programs copied into page/ beside the page that runs them,
# and imported here, where the tests run them under Node and the page in
# Chromium, and cpack packs the page into a ZIP with LICENSE and the README.
include(ExternalProject)
find_path(NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs REQUIRED
          NO_DEFAULT_PATH)
set(WEB_PAGE ${PROJECT_BINARY_DIR}/page)
set(em ${CMAKE_COMMAND} -E env NODE_PATH=${NODE_MODULES})
import_programs(scripts ${WEB_PAGE} .js)
set(copies)
foreach(program IN LISTS PROGRAMS)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/bin/${program}.js
       ${WEB_PAGE}/${program}.js)
endforeach()
ExternalProject_Add(
  web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/web
  CMAKE_COMMAND ${em} ${CMAKE_COMMAND}
  CMAKE_CACHE_ARGS
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DBUILD_TESTING:BOOL=OFF
  BUILD_COMMAND ${em} ${CMAKE_COMMAND} --build <BINARY_DIR>
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${copies}
  BUILD_BYPRODUCTS ${scripts})
set(page_files index.html page.js manifest.json icon.png)
foreach(file IN LISTS page_files)
  configure_file(web/${file} ${WEB_PAGE}/${file} COPYONLY)
  install(FILES ${WEB_PAGE}/${file} DESTINATION .)
endforeach()
# Served over HTTP(S), the page installs as an app and runs with its server
# gone: its service worker keeps every file of it.
list(APPEND page_files ${PROGRAMS})
list(TRANSFORM page_files REPLACE "^([a-z]+)$" "\\1.js")
list(TRANSFORM page_files PREPEND ${WEB_PAGE}/ OUTPUT_VARIABLE kept)
add_custom_command(
  OUTPUT ${WEB_PAGE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DPAGE=${WEB_PAGE} "-DFILES=${page_files}"
          -DSOURCE=${PROJECT_SOURCE_DIR}/web/sw.js -P ${PROJECT_SOURCE_DIR}/cmake/web-worker.cmake
  DEPENDS ${kept} web/sw.js cmake/web-worker.cmake
  VERBATIM)
add_custom_target(worker ALL DEPENDS ${WEB_PAGE}/sw.js)
# The programs are copied to the page by web's last step.
add_dependencies(worker web)
install(FILES ${scripts} ${WEB_PAGE}/sw.js LICENSE README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
