# Copies IN to OUT with CR LF line ends, which Notepad and the rest of
# Windows expect of a text file.
#
#   cmake -DIN=file -DOUT=file.txt -P cmake/crlf.cmake
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
