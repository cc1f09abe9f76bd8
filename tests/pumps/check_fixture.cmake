# Runs the pump check (CHECK) on the fixture tree (FIXTURE) and fails unless it reports exactly the
# direct pumps below, by file and line: not a comment, not the waiter's own in platform/seams.
cmake_minimum_required(VERSION 3.25)

set(expected 6 7 8 9)
execute_process(COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${FIXTURE}" -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with direct pumps:\n${text}")
endif()
string(REGEX MATCHALL "[a-z/]+\\.cpp:[0-9]+" reported "${text}")
set(want)
foreach(line IN LISTS expected)
  list(APPEND want "twp/area/work.cpp:${line}")
endforeach()
if(NOT reported STREQUAL want)
  message(FATAL_ERROR "the check reported\n  ${reported}\ninstead of\n  ${want}\nit said:\n${text}")
endif()
