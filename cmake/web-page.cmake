# Writes the page into PAGE from the sources in SOURCE, the scripts of
# PROGRAMS already there: a build id, from the SHA-256 of every file, that
# the page shows and that tells its files from another build's; the loader
# with the hash of each script it loads (subresource integrity); the page,
# which loads the loader; the service worker with the hash of every file
# it keeps. VERSION is the project's.

# VAR: the Base64 of the bytes that HEX spells, as an integrity hash is
# written.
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

# VAR: FILES (in PAGE) as the entries of a JavaScript object, each file's
# name and its integrity hash.
function(sums var)
  set(entries "")
  foreach(file IN LISTS ARGN)
    file(SHA256 ${PAGE}/${file} sum)
    hex_to_base64(sum ${sum})
    list(APPEND entries "'${file}': 'sha256-${sum}'")
  endforeach()
  list(JOIN entries ", " entries)
  set(${var} "${entries}" PARENT_SCOPE)
endfunction()

# SOURCE/FILE into PAGE, followed by the sources named after THEN if any, with
# @VARIABLES@ replaced if CONFIGURE is given, and without what is for the
# reader of the source, not for a student's download: whole lines of // in
# a script, /* */ in a style, indents.
function(bare file)
  cmake_parse_arguments(PARSE_ARGV 1 arg CONFIGURE "" THEN)
  set(text "")
  foreach(source IN ITEMS ${file} LISTS arg_THEN)
    file(READ ${SOURCE}/${source} part)
    string(APPEND text "${part}")
  endforeach()
  string(REGEX REPLACE "/\\*[^*]*\\*/\n?" "" text "${text}")
  string(REGEX REPLACE "\n[ ]*//[^\n]*" "" text "\n${text}")
  string(REGEX REPLACE "\n[ ]+" "\n" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  if(arg_CONFIGURE)
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  file(WRITE ${PAGE}/${file} "${text}")
endfunction()

bare(page.js)
bare(page.css)
set(copied page.js page.css manifest.json icon.png icon-512.png)
foreach(file IN ITEMS manifest.json icon.png icon-512.png)
  configure_file(${SOURCE}/${file} ${PAGE}/${file} COPYONLY)
endforeach()
set(scripts page.js)
foreach(program IN LISTS PROGRAMS)
  list(APPEND scripts ${program}.js)
endforeach()

# The build's id: what it is built from, each file as it is read.
set(all "")
foreach(file IN LISTS copied scripts)
  file(SHA256 ${PAGE}/${file} sum)
  string(APPEND all "${sum} ${file}\n")
endforeach()
foreach(file IN ITEMS index.html texts.js loader.js sw.js)
  file(SHA256 ${SOURCE}/${file} sum)
  string(APPEND all "${sum} ${file}\n")
endforeach()
string(SHA256 WEB_BUILD "${all}")
string(SUBSTRING ${WEB_BUILD} 0 10 WEB_BUILD)
set(PROJECT_VERSION ${VERSION})

sums(WEB_SUMS ${scripts})
# The page's words come with the loader, which says its failures in them:
# after it, so that it asks for the program before they are read.
bare(loader.js CONFIGURE THEN texts.js)
configure_file(${SOURCE}/index.html ${PAGE}/index.html @ONLY)
sums(WEB_SUMS index.html loader.js page.css manifest.json icon.png icon-512.png ${scripts})
bare(sw.js CONFIGURE)
