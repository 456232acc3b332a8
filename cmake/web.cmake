# The programs in a web page: copied into page/ beside the page that runs
# them, where the tests run the page in Chromium, WebKit and Firefox, and
# cpack packs the page into a ZIP with LICENSE and the README.
set(WEB_PAGE ${PROJECT_BINARY_DIR}/page)
set(scripts)
foreach(program IN LISTS PROGRAMS)
  list(APPEND scripts ${WEB_PAGE}/${program}.js)
endforeach()
add_custom_command(
  OUTPUT ${scripts}
  COMMAND ${CMAKE_COMMAND} -E copy ${programs} ${WEB_PAGE}
  # The target too: its install step, after the build, puts them in place.
  DEPENDS foreign ${programs}
  VERBATIM)
add_custom_target(scripts ALL DEPENDS ${scripts})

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
set(page_files index.html manifest.json icon.png icon-512.png)
foreach(file IN LISTS page_files)
  if(NOT file STREQUAL index.html)
    configure_file(web/${file} ${WEB_PAGE}/${file} COPYONLY)
  endif()
  install(FILES ${WEB_PAGE}/${file} DESTINATION .)
endforeach()
# Served over HTTP(S), the page installs as an app and runs with its server
# gone: its service worker keeps every file of it.
list(TRANSFORM page_files PREPEND ${WEB_PAGE}/ OUTPUT_VARIABLE kept)
list(APPEND kept ${scripts})
foreach(program IN LISTS PROGRAMS)
  list(APPEND page_files ${program}.js)
endforeach()
add_custom_command(
  OUTPUT ${WEB_PAGE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DPAGE=${WEB_PAGE} "-DFILES=${page_files}"
          -DSOURCE=${PROJECT_SOURCE_DIR}/web/sw.js -P ${PROJECT_SOURCE_DIR}/cmake/web-worker.cmake
  DEPENDS ${kept} web/sw.js cmake/web-worker.cmake
  VERBATIM)
add_custom_target(worker ALL DEPENDS ${WEB_PAGE}/sw.js)
install(FILES ${scripts} ${WEB_PAGE}/sw.js LICENSE README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
