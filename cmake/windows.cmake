# The Windows programs: this project cross-built with MinGW-w64 in a build of
# its own, installed stripped into windows/stage, and imported here, where the
# tests run them under wine and cpack packs them into a ZIP with LICENSE, a
# README for Windows users and every manual page rendered as UTF-8 text,
# since Windows has no man.
include(ExternalProject)
set(WINDOWS_STAGE ${PROJECT_BINARY_DIR}/windows/stage)
import_programs(exes ${WINDOWS_STAGE}/bin .exe)
ExternalProject_Add(
  windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows
  CMAKE_CACHE_ARGS
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
    -DBUILD_TESTING:BOOL=OFF
  BUILD_ALWAYS ON
  # The linker, objcopy and strip each stamp a .exe's header with the time
  # they run, unless SOURCE_DATE_EPOCH gives one: 0, no time, so that two
  # builds of a commit give the same bytes.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_COMMAND} --install <BINARY_DIR>
                  --strip --prefix ${WINDOWS_STAGE}
  BUILD_BYPRODUCTS ${exes})

install(PROGRAMS ${exes} DESTINATION .)
# Texts as Notepad opens them: .txt, CR LF, UTF-8; the README is the one
# written for Windows users.
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(package/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
find_program(GROFF groff REQUIRED)
foreach(program IN LISTS PROGRAMS)
  foreach(edition IN ITEMS "en|" "sr-Cyrl|sr/" "sr-Latn|sr@latin/")
    string(REPLACE "|" ";" edition "${edition}")
    list(GET edition 0 tag)
    list(GET edition 1 dir)
    set(text ${PROJECT_BINARY_DIR}/doc/${program}.${tag}.txt)
    # windows=1: the pages say what the Windows programs do where that
    # differs, as with a reader that has gone away.
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
      COMMAND ${GROFF} -k -man -Tutf8 -P-cbou -rLL=78n -rwindows=1
              ${PROJECT_SOURCE_DIR}/man/${dir}${program}.1 > ${text}.lf
      COMMAND ${CMAKE_COMMAND} -DIN=${text}.lf -DOUT=${text} -P
              ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${dir}${program}.1 ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      VERBATIM)
    add_custom_target(doc-${program}-${tag} ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION doc)
  endforeach()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
