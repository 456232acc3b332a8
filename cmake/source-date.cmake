# The time of a tree's sources, for every date a build writes, as
# reproducible-builds.org describes SOURCE_DATE_EPOCH: that variable, if
# the environment has it; in git, the commit's time, or that of the newest
# file changed since, so that a build of a changed tree is never dated as
# the commit's; outside git, the newest of the files that the caller names;
# empty if none.
cmake_policy(VERSION 3.25)

# VAR: the time, in seconds since 1970, of TREE's sources; of FILES, outside
# git.
function(source_date var tree)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${var} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  execute_process(
    COMMAND git rev-parse --show-toplevel
    WORKING_DIRECTORY ${tree}
    OUTPUT_VARIABLE top RESULT_VARIABLE outside
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(files ${ARGN})
  set(newest 0)
  if(NOT outside)
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${top}
                    OUTPUT_VARIABLE newest OUTPUT_STRIP_TRAILING_WHITESPACE)
    # One path a line, after two letters of status and a space; a renamed
    # file's new name after the arrow.
    execute_process(COMMAND git status --porcelain WORKING_DIRECTORY ${top}
                    OUTPUT_VARIABLE changed)
    string(REPLACE "\n" ";" changed "${changed}")
    set(files "")
    foreach(line IN LISTS changed)
      if(line STREQUAL "")
        continue()
      endif()
      string(SUBSTRING "${line}" 3 -1 path)
      string(REGEX REPLACE ".* -> " "" path "${path}")
      list(APPEND files "${top}/${path}")
    endforeach()
  endif()
  foreach(file IN LISTS files)
    file(GLOB found LIST_DIRECTORIES false ${file})
    foreach(one IN LISTS found)
      file(TIMESTAMP ${one} time "%s" UTC)
      if(time GREATER newest)
        set(newest ${time})
      endif()
    endforeach()
  endforeach()
  if(NOT newest MATCHES "^[1-9][0-9]*$")
    set(newest "")
  endif()
  set(${var} ${newest} PARENT_SCOPE)
endfunction()
