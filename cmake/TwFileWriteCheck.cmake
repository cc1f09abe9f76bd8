# Every file the programs write for a user goes through one writer (platform/folders/saved_file.h),
# which gives it its mode from its first moment. A file opened for writing anywhere else would take
# the process's umask (an export of carriers' passwords readable by every local user).
#
# This is a tripwire on the text, not a proof: it names the file and line of a write mode or a
# writing class spelled out, but a mode named through an alias, a call split over lines or a macro
# pass it. What is proved is the symbol check's (cmake/symbol_rules.txt): which files call
# anything that creates or opens a file at all. This tripwire looks inside the files that rule
# lets open files to read them.
#
# Included by the top CMakeLists.txt it defines tw_check_file_writes(targets...); run with -P it is
# the check itself (SOURCE_DIR, STAMP).

include("${CMAKE_CURRENT_LIST_DIR}/TwSourceChecks.cmake")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(tw_check_file_writes)
    set(script "${PROJECT_SOURCE_DIR}/cmake/TwFileWriteCheck.cmake")
    tw_add_source_check(file_writes "${script}" "Tripwire: no write mode spelled out beside the one file writer" ${ARGN})
    add_test(NAME files_written_by_one_writer
      COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" -P "${script}")
  endfunction()
  return()
endif()

# The writer itself, the printer's file output, which writes PDF pages into the writer's open
# file, and the maker of the programs' data files, which opens what it makes with their modes
# (relative to SOURCE_DIR).
set(writers "platform/folders/saved_file.cpp" "twp/core/ui/print_file.cpp" "twp/core/ui/print_file.h"
  "platform/folders/data_modes.cpp")
# What opens a file for writing with Qt or the C and C++ libraries, or with open(2) and a flag that
# writes or creates (O_RDWR alone opens a device, a serial port, as well).
set(forbidden
  "(^|[^A-Za-z0-9_])open(at)?(64)?[ \t]*\\(.*O_(WRONLY|CREAT|TRUNC|APPEND|TMPFILE)"
  "QSaveFile"
  "QPdfWriter"
  "Q(IODevice|IODeviceBase|File|FileDevice)::(WriteOnly|ReadWrite|Append|Truncate|NewOnly)"
  "QFile::copy"
  "std::[a-z]*ofstream"
  "std::fstream"
  "[^a-z_]fopen[ \t]*\\(")
list(JOIN forbidden "|" pattern)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "TwFileWriteCheck: SOURCE_DIR is not set")
endif()
tw_program_sources(srcs "${SOURCE_DIR}" RELATIVE)
list(SORT srcs)
set(bad)
foreach(src IN LISTS srcs)
  list(FIND writers "${src}" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  # One list item a line: the semicolons and brackets of the code must not split or join items.
  file(READ "${SOURCE_DIR}/${src}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "//.*" "" code "${line}")
    if(code MATCHES "(${pattern})")
      list(APPEND bad "${src}:${n}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "Files for the user are written only through platform::folders::SavedFile "
                      "(platform/folders/saved_file.h), which gives them their mode; these lines write one "
                      "otherwise (a tripwire on the text: the symbol check of cmake/symbol_rules.txt is "
                      "the rule):\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
