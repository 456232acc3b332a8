# The Debian package of a cross build. dpkg-shlibdeps, which cpack runs to
# find what the programs need, knows this architecture's C library only as
# Debian's cross packages hold it under /usr/<triplet> (libc6-arm64-cross),
# and their shlibs name the packages as they are here: libc6:arm64,
# libgcc-s1-armhf-cross. On the machine that installs the package they are
# libc6 and libgcc-s1. So cpack runs it here, on the built programs, with
# those names put back, and sets Depends from that.
# The programs and what they were built with are those that the build made
# (PROGRAMS_...: this build's, or foreign/target.cmake's).
execute_process(
  COMMAND dpkg-architecture -t ${PROGRAMS_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# dpkg-shlibdeps reads debian/control in the folder it runs in.
file(WRITE ${PROJECT_BINARY_DIR}/shlibdeps/debian/control "Source: ${PROJECT_NAME}\n")
file(
  CONFIGURE
  OUTPUT CPackDepends.cmake
  CONTENT
    [[execute_process(
  COMMAND dpkg-architecture -a @CPACK_DEBIAN_PACKAGE_ARCHITECTURE@ -c
          dpkg-shlibdeps -O -l@PROGRAMS_ROOT@/lib @programs@
  WORKING_DIRECTORY @PROJECT_BINARY_DIR@/shlibdeps
  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE error RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps: ${error}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
string(REGEX REPLACE "(:@CPACK_DEBIAN_PACKAGE_ARCHITECTURE@|-@CPACK_DEBIAN_PACKAGE_ARCHITECTURE@-cross)( |,|$)" "\\2" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
]]
  @ONLY)
set(CPACK_DEPENDS_FILE ${PROJECT_BINARY_DIR}/CPackDepends.cmake)
