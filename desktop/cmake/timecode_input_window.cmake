# The timecode field typed with real keys in a real WebKitGTK page under a private X display
# (xvfb-run -a).
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk AND TARGET tolvane_timecode_input)
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  find_package(nlohmann_json REQUIRED)
  add_executable(desktop_timecode_input_window_tests "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/timecode_input_window_test.cpp")
  tolvane_warnings(desktop_timecode_input_window_tests)
  target_link_libraries(desktop_timecode_input_window_tests PRIVATE tolvane_timecode_input shared_ui_controls
    webview_shell_gtk nlohmann_json::nlohmann_json fmt::fmt GTest::gtest_main Threads::Threads)
  target_compile_options(desktop_timecode_input_window_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_SANITIZE MATCHES "undefined")
    # JavaScriptCore calls the out-of-line shared_ptr release this program exports, and UBSan's
    # vptr check in that copy trips over JSC's objects.
    target_compile_options(desktop_timecode_input_window_tests PRIVATE -fno-sanitize=vptr)
  endif()
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_timecode_input_window COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_timecode_input_window_tests>)
    set_tests_properties(desktop_timecode_input_window PROPERTIES LABELS "timecode;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
