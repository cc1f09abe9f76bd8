# Runs the tripwire on the file writes (CHECK, cmake/TwFileWriteCheck.cmake) on the tree WRITES and
# fails unless it names exactly these lines: open(2) with a flag that writes or creates, with or
# without "::", and an ofstream. A read, a device opened read-write, a comment, the data files'
# maker and a file made through it must pass.
cmake_minimum_required(VERSION 3.25)

set(expected
  "twp/area/open_creat.cpp:3"
  "twp/area/open_creat.cpp:4"
  "twp/area/stream.cpp:3")

execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${WRITES}" -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the tripwire passed files that open a file for writing:\n${text}")
endif()
string(REGEX MATCHALL "[a-z_/]+\\.(cpp|h):[0-9]+" reported "${text}")
list(SORT reported)
if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "the tripwire reported\n  ${reported}\ninstead of\n  ${expected}\nit said:\n${text}")
endif()
