# The output form's audio-link and Device Volume rows in a real WebKitGTK page under a private X display
# (xvfb-run -a), typed into with the real keyboard.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  find_package(nlohmann_json REQUIRED)
  add_executable(desktop_output_link_rows_window_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/output_link_rows_window_test.cpp")
  tolvane_warnings(desktop_output_link_rows_window_tests)
  target_compile_options(desktop_output_link_rows_window_tests PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_SANITIZE MATCHES "undefined")
    # JavaScriptCore calls the out-of-line shared_ptr release this program exports, and UBSan's
    # vptr check in that copy trips over JSC's objects.
    target_compile_options(desktop_output_link_rows_window_tests PRIVATE -fno-sanitize=vptr)
  endif()
  function(_tolvane_output_link_rows_window_setup)
    target_link_libraries(desktop_output_link_rows_window_tests PRIVATE tolvane_ui_outputs shared_ui_controls
      webview_shell_gtk nlohmann_json::nlohmann_json GTest::gtest_main Threads::Threads)
  endfunction()
  # The outputs library is declared by another area's module, possibly after this one.
  cmake_language(DEFER CALL _tolvane_output_link_rows_window_setup)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_output_link_rows_window
      COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_output_link_rows_window_tests>)
    set_tests_properties(desktop_output_link_rows_window PROPERTIES LABELS "outputs;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
