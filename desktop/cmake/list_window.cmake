# The main cue list in a real WebKitGTK window under a private X display (xvfb-run -a), over a real
# application store of 10,000 cues, driven with xdotool and photographed with ffmpeg; the GTK and
# WebKit leak suppressions are the shell window test's. Registered once the desk's row types and
# the GTK shell are part of the build (checked at the end of the folder: the row types' library is
# declared by another area's file).
if(NOT TOLVANE_FUZZ)
  function(_tolvane_list_window_setup)
    if(NOT TARGET webview_shell_gtk OR NOT TARGET tolvane_ui_rows)
      return()
    endif()
    find_package(nlohmann_json REQUIRED)
    add_executable(desktop_list_window_tests "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/cue_list_window_test.cpp")
    tolvane_warnings(desktop_list_window_tests)
    target_link_libraries(desktop_list_window_tests PRIVATE tolvane_ui_rows tolvane_engine_state shared_ui_controls
      webview_shell_gtk nlohmann_json::nlohmann_json GTest::gtest_main Threads::Threads)
    # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
    # inside std::shared_ptr at -O2.
    target_compile_options(desktop_list_window_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    if(TOLVANE_SANITIZE MATCHES "undefined")
      # As for the desk program: JavaScriptCore calls the out-of-line shared_ptr release this
      # program exports, and UBSan's vptr check in that copy trips over JSC's objects.
      target_compile_options(desktop_list_window_tests PRIVATE -fno-sanitize=vptr)
    endif()

    find_program(TOLVANE_XVFB_RUN xvfb-run)
    find_program(TOLVANE_XDOTOOL xdotool)
    find_program(TOLVANE_FFMPEG ffmpeg)
    if(TOLVANE_XVFB_RUN AND TOLVANE_XDOTOOL AND TOLVANE_FFMPEG)
      add_test(NAME desktop_list_window COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_list_window_tests>)
      set_tests_properties(desktop_list_window PROPERTIES LABELS "window;list" TIMEOUT 300
        ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_list_window_setup)
endif()
