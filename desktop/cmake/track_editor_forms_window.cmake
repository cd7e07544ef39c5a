if(NOT TOLVANE_FUZZ)
  # The click and go track forms in a real Edit Cue window (xvfb-run -a): the rows on the track
  # grid, photographed in both themes.
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  add_executable(desktop_track_editor_forms_window_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/track_editor_forms_window_test.cpp")
  tolvane_warnings(desktop_track_editor_forms_window_tests)
  target_link_libraries(desktop_track_editor_forms_window_tests PRIVATE tolvane_main_window webview_shell_gtk
    GTest::gtest_main Threads::Threads PkgConfig::TOLVANE_GTK3 nlohmann_json::nlohmann_json)
  target_compile_options(desktop_track_editor_forms_window_tests PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_track_editor_forms_window
      COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_track_editor_forms_window_tests>)
    set_tests_properties(desktop_track_editor_forms_window PROPERTIES LABELS "edit_cue;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
