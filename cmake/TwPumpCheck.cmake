# Every event pump of the programs goes through the counted waiter (platform/seams/wait.h): a
# transaction tells its owner from a handler that runs inside a wait by the pump level, and a pump
# that bypasses the count breaks that. Included, this file gives tw_check_pumps(targets...), which
# fails the build of those targets when a file of the programs' folders outside platform/seams calls
# processEvents directly; run with -P (SOURCE_DIR, optional STAMP), it is that check. A comment
# line does not count.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/TwSourceChecks.cmake")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(tw_check_pumps)
    tw_add_source_check(event_pumps "${PROJECT_SOURCE_DIR}/cmake/TwPumpCheck.cmake"
      "Checking that every event pump goes through the counted waiter" ${ARGN})
  endfunction()
  return()
endif()

set(found)
tw_program_sources(files "${SOURCE_DIR}" RELATIVE)
foreach(f IN LISTS files)
  if(f MATCHES "^platform/seams/")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${f}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    # A direct pump: the application's static call, or one through qApp or an event dispatcher.
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    if(line MATCHES "(Application|qApp|[Dd]ispatcher[^ \t]*)[ \t]*(::|->|\\.)[ \t]*processEvents[ \t]*\\(")
      list(APPEND found "${f}:${n}: pumps events itself, not through platform::do_events() or a wait of platform/seams/wait.h")
    endif()
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "Event pumps that bypass the counted waiter:\n${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
