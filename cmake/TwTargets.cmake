# Helpers that keep each folder's CMakeLists to a line or two: a library is every .cpp below its
# folders, so adding a source file never means editing a shared list.

function(tw_library name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;FILES;LIBS" ${ARGN})
  set(srcs ${A_FILES})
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
endfunction()

# Fails the build when a library meant to run without a display depends on Qt's GUI modules:
#  - at the end of the configure step, when anything it links (directly or through other targets)
#    is Qt6::Gui, Qt6::Widgets or another module on top of them;
#  - on every build, before the library compiles, when one of its sources includes a header of
#    those modules (as <QtWidgets/QLabel>, <QtGui>, or <QLabel> found only in a GUI module).
set(TW_GUI_MODULES Gui Widgets PrintSupport OpenGL OpenGLWidgets Svg SvgWidgets Quick Qml)

function(tw_forbid_gui target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _tw_check_gui_links ${target})")
  get_target_property(srcs ${target} SOURCES)
  set(gui_dirs)
  foreach(m IN LISTS TW_GUI_MODULES)
    foreach(d IN LISTS Qt6Core_INCLUDE_DIRS)
      if(IS_DIRECTORY "${d}/Qt${m}")
        list(APPEND gui_dirs "${d}/Qt${m}")
      endif()
    endforeach()
  endforeach()
  set(allowed_dirs)
  foreach(d IN LISTS Qt6Core_INCLUDE_DIRS)
    list(APPEND allowed_dirs "${d}/QtCore" "${d}/QtNetwork")
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_no_gui.stamp")
  string(REPLACE ";" "|" modules "${TW_GUI_MODULES}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DSOURCES=${srcs}" "-DGUI_DIRS=${gui_dirs}" "-DALLOWED_DIRS=${allowed_dirs}"
      "-DMODULES=${modules}" "-DTARGET=${target}" "-DSTAMP=${stamp}" -P "${PROJECT_SOURCE_DIR}/cmake/TwNoGuiCheck.cmake"
    DEPENDS ${srcs} "${PROJECT_SOURCE_DIR}/cmake/TwNoGuiCheck.cmake"
    COMMENT "Checking that ${target} includes no GUI header" VERBATIM)
  add_custom_target(${target}_no_gui DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_no_gui)
endfunction()

# Fails the build of the given programs when a file linked into them goes against the table of
# layers in ARCHITECTURE.md: an include the table does not allow, a file in no area, a namespace
# that is not its area's or a declaration in the global namespace. The preprocessor reads each file
# with its target's flags (cmake/tw_layer_check.py scan), so includes and namespaces are what the
# compiler sees; its dependency file reruns a file's scan only when the file or a header it reads
# changes, and the judgement over all scans is quick.
function(tw_check_layers)
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tw_layer_check.py")
  set(work "${PROJECT_BINARY_DIR}/layers")
  set(targets)
  foreach(p IN LISTS ARGN)
    set(links ${p})
    _tw_collect_links(${p} links)
    foreach(l IN LISTS links)
      if(NOT TARGET ${l} OR l IN_LIST targets)
        continue()
      endif()
      get_target_property(imported ${l} IMPORTED)
      get_target_property(real ${l} ALIASED_TARGET)
      if(NOT imported AND NOT real)
        list(APPEND targets ${l})
      endif()
    endforeach()
  endforeach()
  # The compile's own flags: the build type's (-DNDEBUG) and the user's, then each target's.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  list(FILTER flags EXCLUDE REGEX "^-Werror")
  set(scans)
  set(seen)
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(incs "$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>")
    set(defs "$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>")
    # Warnings are the compile's to report; a header read alone warns of its own #pragma once.
    set(opts "$<FILTER:$<TARGET_PROPERTY:${t},COMPILE_OPTIONS>,EXCLUDE,^-Werror>")
    # A precompiled header is a header CMake writes and the compile forces with -include: its
    # includes count as every file's of the target (one reused from another target is that one's).
    get_target_property(pch_from ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT pch_from)
      set(pch_from ${t})
    endif()
    set(pch "$<TARGET_PROPERTY:${pch_from},BINARY_DIR>/CMakeFiles/${pch_from}.dir/cmake_pch.hxx")
    set(pch "$<$<AND:$<BOOL:$<TARGET_PROPERTY:${pch_from},PRECOMPILE_HEADERS>>,$<NOT:$<BOOL:$<TARGET_PROPERTY:${t},DISABLE_PRECOMPILE_HEADERS>>>>:-include;${pch}>")
    foreach(s IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE src)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${src}" generated)
      if(generated OR NOT src MATCHES "\\.(cpp|h)$" OR src IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${src}")
      # What the file's own properties add to its compile, after the target's: a definition, an
      # include folder, an option or flag (a forced -include among them).
      set(own)
      foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS SKIP_PRECOMPILE_HEADERS)
        get_source_file_property(own_${prop} "${src}" TARGET_DIRECTORY ${t} ${prop})
        if(NOT own_${prop})
          set(own_${prop})
        endif()
      endforeach()
      list(TRANSFORM own_INCLUDE_DIRECTORIES PREPEND "-I")
      list(TRANSFORM own_COMPILE_DEFINITIONS PREPEND "-D")
      separate_arguments(own_COMPILE_FLAGS UNIX_COMMAND "${own_COMPILE_FLAGS}")
      set(own_pch "${pch}")
      if(own_SKIP_PRECOMPILE_HEADERS)
        set(own_pch)
      endif()
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
      string(REPLACE "/" "_" name "${rel}")
      set(out "${work}/${name}.json")
      add_custom_command(OUTPUT "${out}"
        COMMAND "${Python3_EXECUTABLE}" "${script}" scan --source "${src}" --out "${out}"
          --source-dir "${PROJECT_SOURCE_DIR}" --
          "${CMAKE_CXX_COMPILER}" ${flags} "-std=gnu++${CMAKE_CXX_STANDARD}"
          ${own_INCLUDE_DIRECTORIES} "-I$<JOIN:$<FILTER:${incs},EXCLUDE,^/usr/include/?$>,;-I>"
          "$<$<BOOL:${defs}>:-D$<JOIN:${defs},;-D>>" ${own_COMPILE_DEFINITIONS} "$<$<BOOL:${opts}>:$<JOIN:${opts},;>>"
          ${own_COMPILE_FLAGS} ${own_COMPILE_OPTIONS} "${own_pch}"
          -E -x c++ -MD -MF "${work}/${name}.d" -MT "${out}" "${src}"
        DEPENDS "${src}" "${script}"
        DEPFILE "${work}/${name}.d"
        COMMENT "Reading the layers of ${rel}"
        COMMAND_EXPAND_LISTS VERBATIM)
      list(APPEND scans "${out}")
    endforeach()
  endforeach()
  list(JOIN scans "\n" listed)
  file(WRITE "${work}/scans.txt" "${listed}\n")
  set(table "${PROJECT_SOURCE_DIR}/ARCHITECTURE.md")
  set(stamp "${work}/layers.stamp")
  set(judge "${Python3_EXECUTABLE}" "${script}" judge --source-dir "${PROJECT_SOURCE_DIR}" --table "${table}"
    --facts-list "${work}/scans.txt" --exclude "${PROJECT_BINARY_DIR}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${judge} --stamp "${stamp}"
    DEPENDS ${scans} "${table}" "${script}"
    COMMENT "Checking every file of the programs against the layers of ARCHITECTURE.md" VERBATIM)
  add_custom_target(include_layers ALL DEPENDS "${stamp}")
  foreach(p IN LISTS ARGN)
    add_dependencies(${p} include_layers)
  endforeach()
  set(TW_LAYER_JUDGE ${judge} PARENT_SCOPE)
endfunction()

function(_tw_collect_links target out)
  set(seen ${${out}})
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(l IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l MATCHES "^\\$<" OR l IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${l}")
      if(TARGET ${l})
        _tw_collect_links(${l} seen)
      endif()
    endforeach()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_tw_check_gui_links target)
  set(links)
  _tw_collect_links(${target} links)
  foreach(l IN LISTS links)
    if(TARGET ${l})
      get_target_property(real ${l} ALIASED_TARGET)
      if(real)
        set(l ${real})
      endif()
    endif()
    foreach(m IN LISTS TW_GUI_MODULES)
      if(l STREQUAL "Qt6::${m}" OR l STREQUAL "Qt::${m}" OR l STREQUAL "Qt6::${m}Private")
        message(FATAL_ERROR "${target} must run without a display but links ${l}")
      endif()
    endforeach()
  endforeach()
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
  target_compile_options(${exe} PRIVATE -Wno-missing-field-initializers)
  target_compile_definitions(${exe} PRIVATE
    TW_BUILD_DIR="${PROJECT_BINARY_DIR}" TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Listing a program's cases runs it before the tests; on a loaded machine that can take longer
  # than CMake's default of 5 s, which fails the whole run before any test starts.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  if(A_SERIAL)
    # Tests matching the gtest filter SERIAL run alone, with no other test beside them (for
    # example because they need no other test's program of the same name running).
    gtest_discover_tests(${exe} ${discovery} TEST_FILTER "-${A_SERIAL}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    gtest_discover_tests(${exe} ${discovery} TEST_FILTER "${A_SERIAL}"
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${exe} ${discovery}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  tw_test_whole_program(${exe} SERIAL "${A_SERIAL}")
endfunction()

# One more CTest entry that runs the test program whole, every case in one process after another:
# a case that leaves a connection, a seam or other process-wide state behind breaks a later case
# there, which the one-case-per-process entries never show. The program's serial cases run in it
# too, so the entry runs alone when there are any.
function(tw_test_whole_program exe)
  cmake_parse_arguments(A "" "SERIAL" "" ${ARGN})
  add_test(NAME ${exe}.whole COMMAND ${exe})
  set_tests_properties(${exe}.whole PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800)
  if(A_SERIAL)
    set_tests_properties(${exe}.whole PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
