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
foreach(file IN ITEMS index.html page.js)
  configure_file(web/${file} ${WEB_PAGE}/${file} COPYONLY)
  install(FILES ${WEB_PAGE}/${file} DESTINATION .)
endforeach()
install(FILES ${scripts} LICENSE README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
