# Every program we build carries a version block (company, product, description, names and
# versions) in an ELF note section, read back by VersionInfo. The block is generated at build time
# by a small host program from the project version and a build number:
#
#   tw_add_version_block(<target> "<file description>")

set(TW_COMPANY_NAME "Corvane")
set(TW_PRODUCT_NAME "Tidewell Pro")
set(TW_BUILD_NUMBER 0 CACHE STRING "Fourth number of the file and product version")
set(TW_VERSION_BLOCK_DIR "${CMAKE_CURRENT_LIST_DIR}/version_block")

function(tw_add_version_block target description)
  if(NOT TARGET tw_make_version_block)
    add_executable(tw_make_version_block "${TW_VERSION_BLOCK_DIR}/make_version_block.cpp")
    target_include_directories(tw_make_version_block PRIVATE "${PROJECT_SOURCE_DIR}")
    set_target_properties(tw_make_version_block PROPERTIES AUTOMOC OFF)
  endif()

  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name "${target}")
  endif()
  set(file_name "${file_name}${CMAKE_EXECUTABLE_SUFFIX}")
  set(version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${TW_BUILD_NUMBER}")

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c")
  add_custom_command(OUTPUT "${out}"
    COMMAND tw_make_version_block "${out}" "${version}"
      CompanyName "${TW_COMPANY_NAME}"
      FileDescription "${description}"
      FileVersion "${version}"
      InternalName "${file_name}"
      OriginalFileName "${file_name}"
      ProductName "${TW_PRODUCT_NAME}"
      ProductVersion "${version}"
    DEPENDS tw_make_version_block
    COMMENT "Version block of ${file_name} (${version})"
    VERBATIM)
  # Compiled into the program itself, not a library: an archive member nobody references would
  # be left out by the linker.
  target_sources(${target} PRIVATE "${out}")
endfunction()
