# Runs the layer check (CHECK, with PYTHON and the compiler CXX) on the fixture tree (FIXTURE) and
# fails unless it reports exactly the faults below, by file and line. Forbidden includes: one up the
# layers (also by a path from the source root that climbs out of its own area with ".."), logic
# including its own ui/ (by a path relative to its folder) or a higher ui/ (in angle brackets), a ui/
# including the ui/ of a higher area, and the same include written so that only the compiler sees
# it: through a macro, behind a comment, split over lines; and an include judged by the file that
# makes it, wherever the compiler reads it: a header's include made only under a macro its includer
# defines, one in a .inc file, one in a header's second reading of itself. A #line directive is
# refused however it is spelled (the digraph "%:line", a comment between "#" and "line", also over
# lines, the name split by a backslash, after a byte order mark), but not in a comment or a literal
# (the markers the edges are read from would name another file); a line marker's text inside a raw
# string literal is none, also when its delimiter holds a double quote and many lines come before
# the marker, and the include and the declaration after it count. An include the compile forces with
# -include is judged as the file's own. A file reached through a symbolic link is judged as what
# it reaches: a header whose link lies in the includer's own area, a source whose link lies in a
# ui/ folder; a link to a file outside the tree is refused. Files in no area: a folder the table
# does not name, and a new top-level folder. Namespaces: each area's code lies in the namespace
# named as its folder, or one below it; a one-line block of declarations ahead may name another's,
# but not when a real block follows on the same line; a namespace opened by a macro, indented or
# inline counts as any other; a single-file area opens no named namespace; nothing is declared in
# the global namespace but main(). What the fixture allows (an area below a used one, ui/ on its own
# logic, a main file that names a ui/ in its row, a commented or generated include, a table outside
# "## Layers") must pass. Then a table whose rows form a cycle must be refused.
# WORK is a scratch folder.
cmake_minimum_required(VERSION 3.25)

set(expected
  "app/base/reach_up.cpp:3: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/climb.cpp:2: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/by_macro.cpp:3: includes app/top/ui/main_window.h: app/base may not use app/top/ui"
  "app/base/after_comment.cpp:2: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/continued.cpp:3: includes app/mid/rules.h: app/base may not use app/mid"
  "app/mid/rules.cpp:4: includes app/mid/ui/editor.h: app/mid may not use app/mid/ui"
  "app/mid/rules.cpp:5: includes app/top/ui/main_window.h: app/mid may not use app/top/ui"
  "app/mid/ui/editor.cpp:3: includes app/top/ui/main_window.h: app/mid/ui may not use app/top/ui"
  "app/stray/loose.cpp: lies in no area of the table"
  "extra/tool.cpp: lies in no area of the table"
  "app/mid/rules.h:8: opens namespace base, which is not its area's (mid)"
  "app/mid/rules.h:11: opens namespace middle, which is not its area's (mid)"
  "app/base/ahead_then_block.h:2: opens namespace mid, which is not its area's (base)"
  "app/base/macro_namespace.h:4: opens namespace mid, which is not its area's (base)"
  "app/base/indented.h:5: opens namespace mid, which is not its area's (base)"
  "app/base/inline_namespace.h:2: opens namespace mid, which is not its area's (base)"
  "app/base/global.cpp:3: declares in the global namespace: int loose_function ( ) {"
  "app/main.cpp:7: opens namespace app, but app/main.cpp opens no named namespace"
  "app/base/with_rules.h:4: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/entries.inc:2: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/twice.h:6: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/renumbered.cpp:2: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told"
  "app/base/spelled_line.cpp:2: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told"
  "app/base/spelled_line.cpp:3: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told"
  "app/base/spelled_line.cpp:4: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told"
  "app/base/spelled_line.cpp:6: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told"
  "app/base/uses_links.cpp:2: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/body.inc:2: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/outside.h: is a symbolic link to a file outside the source folder, which lies in no area of the table"
  "app/base/raw_marker.cpp:7: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/raw_quoted_marker.cpp:48: includes app/mid/rules.h: app/base may not use app/mid"
  "app/base/raw_quoted_marker.cpp:49: declares in the global namespace: int after_quoted_raw ;"
  "app/base/bom_line.cpp:1: a #line directive makes the compiler name another file or line than it reads, so what the file includes cannot be told")

# The fixture includes a generated file, as the programs include moc's: it lies outside the tree.
file(MAKE_DIRECTORY "${WORK}/generated")
file(WRITE "${WORK}/generated/moc_rules.cpp" "")

function(run_check table out_result out_text)
  file(REMOVE_RECURSE "${WORK}/scans")
  execute_process(COMMAND "${PYTHON}" "${CHECK}" tree --source-dir "${FIXTURE}" --table "${table}"
      --work "${WORK}/scans" -- "${CXX}" -std=c++20 "-I${WORK}/generated"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check("${FIXTURE}/ARCHITECTURE.md" result text)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with forbidden includes:\n${text}")
endif()
# Each reported line starts with the file's path.
string(REGEX MATCHALL "\n[ \t]*(app|lib|extra)/[^\n]*" reported "${text}")
list(TRANSFORM reported REPLACE "^\n[ \t]*" "")
foreach(e IN LISTS expected)
  if(NOT e IN_LIST reported)
    message(FATAL_ERROR "the check did not report\n  ${e}\nit said:\n${text}")
  endif()
endforeach()
foreach(r IN LISTS reported)
  if(NOT r IN_LIST expected)
    message(FATAL_ERROR "the check reported what the table allows:\n  ${r}\nit said:\n${text}")
  endif()
endforeach()

file(READ "${FIXTURE}/ARCHITECTURE.md" table)
string(REPLACE "| `lib` | - |" "| `lib` | `app/top` |" looped "${table}")
file(WRITE "${WORK}/looped.md" "${looped}")
run_check("${WORK}/looped.md" result text)
if(result EQUAL 0 OR NOT text MATCHES "lib may use itself through its row: the layers form a cycle")
  message(FATAL_ERROR "the check did not refuse a table whose layers form a cycle:\n${text}")
endif()

# A header the compile forces before the file's first line (-include) is the file's include: a
# file that passes by itself is refused with it.
set(forced "${FIXTURE}/app/base/forced.cpp")
file(REMOVE_RECURSE "${WORK}/forced")
file(MAKE_DIRECTORY "${WORK}/forced")
execute_process(COMMAND "${PYTHON}" "${CHECK}" scan --source "${forced}" --out "${WORK}/forced/scan.json"
    --source-dir "${FIXTURE}" -- "${CXX}" -std=c++20 "-I${FIXTURE}" -include "${FIXTURE}/app/mid/rules.h" -E -x c++
    "${forced}"
  RESULT_VARIABLE result ERROR_VARIABLE text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check could not scan ${forced}:\n${text}")
endif()
file(WRITE "${WORK}/forced/facts.txt" "${WORK}/forced/scan.json\n")
execute_process(COMMAND "${PYTHON}" "${CHECK}" judge --source-dir "${FIXTURE}" --table "${FIXTURE}/ARCHITECTURE.md"
    --facts-list "${WORK}/forced/facts.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
string(REGEX MATCHALL "\n[ \t]*app/[^\n]*" reported "${text}")
list(TRANSFORM reported REPLACE "^\n[ \t]*" "")
set(wanted "app/base/forced.cpp: includes app/mid/rules.h (-include in its compile): app/base may not use app/mid")
if(result EQUAL 0 OR NOT reported STREQUAL wanted)
  message(FATAL_ERROR "the check did not refuse only the include forced by -include:\n  ${wanted}\nit said:\n${text}")
endif()
