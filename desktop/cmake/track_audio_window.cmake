if(NOT TOLVANE_FUZZ)
  # The audio track form in a real Edit Cue window (xvfb-run -a): its rows on the track grid, the
  # analysis below, a real fader drag; photographed in both themes.
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  add_executable(desktop_edit_cue_audio_window_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/edit_cue_audio_window_test.cpp")
  tolvane_warnings(desktop_edit_cue_audio_window_tests)
  target_link_libraries(desktop_edit_cue_audio_window_tests PRIVATE tolvane_main_window webview_shell_gtk
    GTest::gtest_main Threads::Threads PkgConfig::TOLVANE_GTK3 nlohmann_json::nlohmann_json)
  target_compile_options(desktop_edit_cue_audio_window_tests PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_edit_cue_audio_window
      COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_edit_cue_audio_window_tests>)
    set_tests_properties(desktop_edit_cue_audio_window PROPERTIES LABELS "edit_cue;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
