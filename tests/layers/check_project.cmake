# Builds the layer check of the fixture's own CMakeLists.txt (FIXTURE, with TW_CMAKE, the compiler
# CXX and the generator GENERATOR) in WORK and fails unless it refuses, as each file's own include,
# what the compile forces before a file that passes by itself: a header a file's own options name,
# one joined to its -include, the target's precompiled header. The scans must also hold every flag
# of the compiles (the check's "flags" mode), and that mode must name a forced file or folder a
# scan lacks, however the compile spells it.
cmake_minimum_required(VERSION 3.25)

set(build "${WORK}/project")
file(REMOVE_RECURSE "${build}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${FIXTURE}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DTW_CMAKE=${TW_CMAKE}" "-DPython3_EXECUTABLE=${PYTHON}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fixture's project did not configure:\n${out}${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target include_layers
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
set(expected
  "app/base/forced.cpp: includes app/mid/rules.h (-include in its compile): app/base may not use app/mid"
  "app/base/forced_joined.cpp: includes app/mid/rules.h (-include in its compile): app/base may not use app/mid"
  "app/base/forced_by_pch.cpp: includes app/top/ui/main_window.h (-include in its compile): app/base may not use app/top/ui")
string(REGEX MATCHALL "\n[ \t]*app/[^\n]*" reported "${text}")
list(TRANSFORM reported REPLACE "^\n[ \t]*" "")
list(SORT reported)
list(SORT expected)
if(result EQUAL 0 OR NOT reported STREQUAL expected)
  message(FATAL_ERROR "the build's check did not refuse exactly the forced includes:\n  "
    "${expected}\nit said:\n${text}")
endif()

if(GENERATOR MATCHES "Ninja")
  execute_process(COMMAND "${PYTHON}" "${CHECK}" flags --compile-commands "${build}/compile_commands.json"
      --ninja "${build}/build.ninja"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fixture's scans lack flags of their compiles:\n${out}${err}")
  endif()
endif()

# The flags mode on a compile and a scan written here: each case is the compile's arguments, the
# scan's, and what must be named lost ("" for nothing).
set(cases
  "-include/f/a.h|-I/f|/f/a.h"
  "-include /f/a.h|-I/f|/f/a.h"
  "-Xclang -include -Xclang /f/a.h|-I/f|/f/a.h"
  "-imacros/f/a.h|-I/f|/f/a.h"
  "--include=/f/a.h|-I/f|/f/a.h"
  "-include a.h|-include /work/a.h|"
  "-isystem /q|-I/q|"
  "-iquote/q -DX=1|-I/q|-DX=1"
  "-include/f/a.h -I/f|-include /f/a.h -I/f/|")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 compile)
  list(GET c 1 scanned)
  list(GET c 2 lost)
  file(WRITE "${WORK}/flags/compile_commands.json"
    "[{\"directory\": \"/work\", \"file\": \"/src/a.cpp\", \"command\": \"c++ ${compile} -c /src/a.cpp\"}]")
  file(WRITE "${WORK}/flags/build.ninja"
    "  COMMAND = cd /work && python3 tw_layer_check.py scan --source /src/a.cpp --out a.json -- c++ ${scanned} -E /src/a.cpp\n")
  execute_process(COMMAND "${PYTHON}" "${CHECK}" flags --compile-commands "${WORK}/flags/compile_commands.json"
      --ninja "${WORK}/flags/build.ninja"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(lost STREQUAL "" AND NOT result EQUAL 0)
    message(FATAL_ERROR "the flags check named a flag the scan has (compile: ${compile}; scan: ${scanned}):\n${err}")
  elseif(NOT lost STREQUAL "" AND (result EQUAL 0 OR NOT err MATCHES "/src/a.cpp: [^\n]*${lost}"))
    message(FATAL_ERROR "the flags check did not name ${lost} (compile: ${compile}; scan: ${scanned}):\n${err}")
  endif()
endforeach()
