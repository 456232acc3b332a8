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
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/doc)
foreach(program IN LISTS PROGRAMS)
  foreach(edition IN ITEMS "en|" "sr-Cyrl|sr/" "sr-Latn|sr@latin/")
    string(REPLACE "|" ";" edition "${edition}")
    list(GET edition 0 tag)
    list(GET edition 1 dir)
    set(page ${MAN_PAGES}/${dir}${program}.1)
    set(text ${PROJECT_BINARY_DIR}/doc/${program}.${tag}.txt)
    # Rendered as the build is configured, which a change to the page
    # repeats, so that configure_file can give it Windows' line ends.
    # windows=1: the pages say what the Windows programs do where that
    # differs, as with a reader that has gone away.
    execute_process(
      COMMAND ${GROFF} -k -man -Tutf8 -P-cbou -rLL=78n -rwindows=1 ${page}
      OUTPUT_FILE ${text}.lf COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    configure_file(${text}.lf ${text} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${text} DESTINATION doc)
  endforeach()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
