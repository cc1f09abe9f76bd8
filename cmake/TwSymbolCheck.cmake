# The rules of cmake/symbol_rules.txt, checked on the object code (cmake/tw_symbol_check.py): a
# concept with one place in the programs (the counted event pump, the creation of a file) is called
# from no other file, whatever way the call is spelled.
#
# tw_check_symbols(targets...) fails the build when an object file of those targets calls what
# its rule allows only elsewhere, and adds the same check as the test symbols.program.
# tw_symbol_objects(out targets...) writes the list of the targets' object files the script reads
# and gives its path.

function(tw_symbol_objects out name)
  set(lines)
  foreach(t IN LISTS ARGN)
    get_target_property(bin ${t} BINARY_DIR)
    get_target_property(src ${t} SOURCE_DIR)
    string(APPEND lines "${bin}/CMakeFiles/${t}.dir\t${src}\t$<JOIN:$<TARGET_OBJECTS:${t}>,\t>\n")
  endforeach()
  set(listing "${PROJECT_BINARY_DIR}/symbols/${name}.txt")
  file(GENERATE OUTPUT "${listing}" CONTENT "${lines}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

function(tw_check_symbols)
  tw_symbol_objects(listing programs ${ARGN})
  set(rules "${PROJECT_SOURCE_DIR}/cmake/symbol_rules.txt")
  set(script "${PROJECT_SOURCE_DIR}/cmake/tw_symbol_check.py")
  set(check "${Python3_EXECUTABLE}" "${script}" --rules "${rules}" --source-dir "${PROJECT_SOURCE_DIR}"
    --objects "${listing}" --nm "${CMAKE_NM}")
  set(stamp "${PROJECT_BINARY_DIR}/symbols/programs.stamp")
  set(objects)
  foreach(t IN LISTS ARGN)
    list(APPEND objects "$<TARGET_OBJECTS:${t}>")
  endforeach()
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${check} --stamp "${stamp}"
    DEPENDS ${objects} "${rules}" "${script}" "${listing}"
    COMMENT "Checking that event pumps and file creation are called only where they live" VERBATIM)
  add_custom_target(symbol_rules ALL DEPENDS "${stamp}")
  add_dependencies(symbol_rules ${ARGN})
  add_test(NAME symbols.program COMMAND ${check})
endfunction()
