# The Windows programs in a ZIP: cpack packs them with LICENSE, a README for
# Windows users and every manual page rendered as UTF-8 text, since Windows
# has no man.
install(PROGRAMS ${programs} DESTINATION .)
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
