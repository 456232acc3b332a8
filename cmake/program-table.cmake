# The programs, read from programs.json: for each, its name, what it does
# in a few words (in English and in Serbian Cyrillic, as a sentence
# continues after the name), what it asks (one prompt a line), what a user
# types for one typical run (a line for each prompt) and exactly what that
# run writes after the prompts.
#
# Included, it sets PROGRAMS, the names in order, and for each program
# PROGRAM_<name>_DESCRIPTION_EN and _SR, _PROMPTS, _TYPED (lists) and
# _OUTPUT. Run as a script, `cmake -P cmake/program-table.cmake`, it prints
# a line a program for a shell: the name, the prompts, the typed lines and
# the output, separated by tabs, each as printf's %b reads it.
set(PROGRAM_TABLE ${CMAKE_CURRENT_LIST_DIR}/../programs.json)
cmake_path(NORMAL_PATH PROGRAM_TABLE)
file(READ ${PROGRAM_TABLE} program_table)
set(PROGRAMS)
string(JSON count LENGTH "${program_table}" programs)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${program_table}" programs ${i} name)
  list(APPEND PROGRAMS ${name})
  foreach(column IN ITEMS prompts typed)
    string(TOUPPER ${column} upper)
    set(PROGRAM_${name}_${upper})
    string(JSON lines LENGTH "${program_table}" programs ${i} ${column})
    math(EXPR lines "${lines} - 1")
    foreach(j RANGE ${lines})
      string(JSON line GET "${program_table}" programs ${i} ${column} ${j})
      list(APPEND PROGRAM_${name}_${upper} "${line}")
    endforeach()
  endforeach()
  string(JSON PROGRAM_${name}_OUTPUT GET "${program_table}" programs ${i} output)
  foreach(language IN ITEMS en sr)
    string(TOUPPER ${language} upper)
    string(JSON PROGRAM_${name}_DESCRIPTION_${upper} GET "${program_table}" programs ${i}
           description ${language})
  endforeach()
endforeach()
unset(program_table)
unset(count)
unset(last)
unset(name)
unset(upper)
unset(language)
unset(lines)
unset(line)

# text with each backslash, tab and newline as its escape, as C's strings
# and printf's %b read them.
function(program_table_escape text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(shell_table)
  foreach(name IN LISTS PROGRAMS)
    string(APPEND shell_table ${name})
    foreach(column IN ITEMS PROMPTS TYPED)
      string(JOIN "" joined ${PROGRAM_${name}_${column}})
      program_table_escape("${joined}" joined)
      string(APPEND shell_table "\t${joined}")
    endforeach()
    program_table_escape("${PROGRAM_${name}_OUTPUT}" output)
    string(APPEND shell_table "\t${output}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${shell_table}")
endif()
