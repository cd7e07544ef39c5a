# The MIDI Devices page in a real WebKitGTK window with the frame under a private X display
# (xvfb-run -a): its layout, a real drag and the Delete key, photographed in both themes.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  find_package(nlohmann_json REQUIRED)
  add_executable(desktop_midi_devices_window_tests
    "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/midi_devices_window_test.cpp")
  tolvane_warnings(desktop_midi_devices_window_tests)
  target_compile_options(desktop_midi_devices_window_tests PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  function(_tolvane_midi_devices_window_setup)
    target_link_libraries(desktop_midi_devices_window_tests PRIVATE tolvane_main_window tolvane_ui_midi_devices
      webview_shell_gtk PkgConfig::TOLVANE_GTK3 nlohmann_json::nlohmann_json fmt::fmt GTest::gtest_main Threads::Threads)
  endfunction()
  # The libraries are declared by other areas' modules, possibly after this one.
  cmake_language(DEFER CALL _tolvane_midi_devices_window_setup)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_midi_devices_window
      COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_midi_devices_window_tests>)
    set_tests_properties(desktop_midi_devices_window PROPERTIES LABELS "window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
