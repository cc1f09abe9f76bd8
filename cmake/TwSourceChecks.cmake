# What the build's source checks share: the programs' own C++ files they read, and the way a check
# runs as a script over them before the programs build.

# The .cpp and .h files of the programs' folders under root, as absolute paths that make CMake look
# again when a file is added; with RELATIVE, as paths relative to root (in a script run).
function(tw_program_sources out root)
  set(all)
  foreach(dir IN ITEMS platform common twp twpdial stampview)
    if("${ARGN}" STREQUAL "RELATIVE")
      file(GLOB_RECURSE found RELATIVE "${root}" "${root}/${dir}/*.cpp" "${root}/${dir}/*.h")
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/${dir}/*.cpp" "${root}/${dir}/*.h")
    endif()
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The target `name`, which runs `script` with -P (SOURCE_DIR, STAMP) whenever one of those files or
# the script changes; each target after the comment builds only once the check has passed.
function(tw_add_source_check name script comment)
  tw_program_sources(srcs "${PROJECT_SOURCE_DIR}")
  set(stamp "${PROJECT_BINARY_DIR}/${name}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DSTAMP=${stamp}" -P "${script}"
    DEPENDS ${srcs} "${script}"
    COMMENT "${comment}" VERBATIM)
  add_custom_target(${name} DEPENDS "${stamp}")
  foreach(t IN LISTS ARGN)
    add_dependencies(${t} ${name})
  endforeach()
endfunction()
