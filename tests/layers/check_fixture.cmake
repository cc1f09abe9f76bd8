# Runs the include check (CHECK) on the fixture tree (FIXTURE) and fails unless it reports exactly
# the forbidden includes below, by file and line: an include up the layers (also one by a path from
# the source root that climbs out of its own area with ".."), logic including its own ui/ (by a path
# relative to its folder) or a higher ui/ (in angle brackets), a ui/ including the ui/ of a higher
# area, and a file in no area. What the fixture allows (an area below a used one, ui/ on its own
# logic, a main file that names a ui/ in its row, a commented or generated include, a table outside
# "## Layers") must pass. Each area's code must lie in the namespace named as its folder, or one
# below it; a one-line block of declarations ahead may name another's, and a single-file area
# opens no named namespace. Then a table whose rows form a cycle must be refused.
# WORK is a scratch folder.
cmake_minimum_required(VERSION 3.25)

set(expected
  "app/base/reach_up.cpp:3: includes \"app/mid/rules.h\": app/base may not use app/mid"
  "app/base/reach_up.cpp:4: includes \"app/base/../mid/rules.h\": app/base may not use app/mid"
  "app/mid/rules.cpp:4: includes \"ui/editor.h\": app/mid may not use app/mid/ui"
  "app/mid/rules.cpp:5: includes \"app/top/ui/main_window.h\": app/mid may not use app/top/ui"
  "app/mid/ui/editor.cpp:3: includes \"app/top/ui/main_window.h\": app/mid/ui may not use app/top/ui"
  "app/stray/loose.cpp: lies in no area of the table"
  "app/mid/rules.h: opens namespace base, which is not its area's (mid)"
  "app/mid/rules.h: opens namespace middle, which is not its area's (mid)"
  "app/main.cpp: opens namespace app, but app/main.cpp opens no named namespace")

function(run_check table out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${FIXTURE}" "-DTABLE=${table}" -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${FIXTURE}/ARCHITECTURE.md" result text)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with forbidden includes:\n${text}")
endif()
# CMake indents the lines of the message; each reported line starts with the file's path.
string(REGEX MATCHALL "\n[ \t]*app/[^\n]*" reported "${text}")
list(TRANSFORM reported REPLACE "^\n[ \t]*" "")
foreach(e IN LISTS expected)
  if(NOT e IN_LIST reported)
    message(FATAL_ERROR "the check did not report\n  ${e}\nit said:\n${text}")
  endif()
endforeach()
foreach(r IN LISTS reported)
  if(NOT r IN_LIST expected)
    message(FATAL_ERROR "the check reported an include the table allows:\n  ${r}\nit said:\n${text}")
  endif()
endforeach()

file(READ "${FIXTURE}/ARCHITECTURE.md" table)
string(REPLACE "| `lib` | - |" "| `lib` | `app/top` |" looped "${table}")
file(WRITE "${WORK}/looped.md" "${looped}")
run_check("${WORK}/looped.md" result text)
if(result EQUAL 0 OR NOT text MATCHES "lib may use itself through its row: the layers form a cycle")
  message(FATAL_ERROR "the check did not refuse a table whose layers form a cycle:\n${text}")
endif()
