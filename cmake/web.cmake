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

# VAR: the Base64 of the bytes that HEX spells, as a CSP hash is written.
function(hex_to_base64 var hex)
  set(digits ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/)
  string(LENGTH ${hex} length)
  set(out "")
  foreach(at RANGE 0 ${length} 6)
    string(SUBSTRING ${hex} ${at} 6 group)
    string(LENGTH "${group}" bytes)
    if(bytes EQUAL 0)
      break()
    endif()
    math(EXPR chars "${bytes} / 2 + 1")
    string(SUBSTRING "${group}000000" 0 6 group)
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR digit "(${value} >> ${shift}) & 63")
        string(SUBSTRING ${digits} ${digit} 1 c)
      else()
        set(c "=")
      endif()
      string(APPEND out ${c})
      math(EXPR chars "${chars} - 1")
    endforeach()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# The page's script goes inside the page, which its CSP allows by its hash:
# opened from disk, each file that a page loads costs it a round trip before
# the first prompt, as long as a blank page takes to load.
file(READ web/page.js PAGE_SCRIPT)
string(SHA256 sum "${PAGE_SCRIPT}")
hex_to_base64(PAGE_SCRIPT_SHA256 ${sum})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS web/page.js)
configure_file(web/index.html ${WEB_PAGE}/index.html @ONLY)
set(page_files index.html manifest.json icon.png)
foreach(file IN LISTS page_files)
  if(NOT file STREQUAL index.html)
    configure_file(web/${file} ${WEB_PAGE}/${file} COPYONLY)
  endif()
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
