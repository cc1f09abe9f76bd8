# With TW_SANITIZE set (see CMakeLists.txt), the code that runs work on a thread of its own and
# hands it back, and the tests that drive it, are compiled with the sanitizer.
if(NOT TW_SANITIZE)
  return()
endif()
set(tw_sanitize_options -fsanitize=${TW_SANITIZE} -fno-omit-frame-pointer)
# Each source with the library that compiles it.
set(tw_sanitized_sources
  "twplatform|platform/print/print_password_relay.cpp"
  "twpbase|twp/core/asking_wait.cpp"
  "twpbase|twp/core/ordered_ids.cpp"
  "twpbase|twp/reports/ordered_spool.cpp"
  "twpui|twp/core/ui/busy_window.cpp"
  "twpui|twp/core/ui/painting_end.cpp"
  "twpui|twp/reports/ui/page_painter.cpp"
  "twpui|twp/views/ui/print_target.cpp")
foreach(entry IN LISTS tw_sanitized_sources)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 source)
  set_property(SOURCE "${PROJECT_SOURCE_DIR}/${source}" TARGET_DIRECTORY ${target}
    APPEND PROPERTY COMPILE_OPTIONS ${tw_sanitize_options})
endforeach()
foreach(test_program IN ITEMS tests_core tests_reports_ui)
  target_compile_options(${test_program} PRIVATE ${tw_sanitize_options})
endforeach()
