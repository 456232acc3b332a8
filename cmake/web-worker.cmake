# Writes the page's service worker, PAGE/sw.js, from SOURCE: the files it
# keeps are FILES, and its version is the SHA-256 of their contents, so that
# a build whose files differ replaces the copy that a browser keeps.
set(sums "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE}/${file} sum)
  string(APPEND sums "${sum} ${file}\n")
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 WEB_VERSION "${sums}")
string(SUBSTRING ${WEB_VERSION} 0 16 WEB_VERSION)
list(JOIN names ", " WEB_FILES)
configure_file(${SOURCE} ${PAGE}/sw.js @ONLY)
