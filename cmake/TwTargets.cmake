# Helpers that keep each folder's CMakeLists to a line or two: a library is every .cpp below its
# folders, so adding a source file never means editing a shared list.

function(tw_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${d}/*.cpp" "${d}/*.h")
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# One test program per folder under tests/: tw_test_area(NAME LIBS ...). GUI areas link Widgets and
# get a QApplication; the others a QCoreApplication, so a Widgets dependency in the core breaks them.
function(tw_test_area name)
  cmake_parse_arguments(A "GUI" "SERIAL" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(exe tests_${name})
  add_executable(${exe} ${srcs})
  if(A_GUI)
    target_link_libraries(${exe} PRIVATE tw_test_main_gui)
  else()
    target_link_libraries(${exe} PRIVATE tw_test_main_core)
  endif()
  target_link_libraries(${exe} PRIVATE ${A_LIBS} twtestsupport GTest::gtest GTest::gmock)
  # Tests fill rows with designated initializers that leave the other fields at their defaults.
  target_compile_options(${exe} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  target_compile_definitions(${exe} PRIVATE
    TW_BUILD_DIR="${PROJECT_BINARY_DIR}" TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(A_SERIAL)
    # Tests matching the gtest filter SERIAL run alone, with no other test beside them (for
    # example because they need no other test's program of the same name running).
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${A_SERIAL}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_FILTER "${A_SERIAL}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
