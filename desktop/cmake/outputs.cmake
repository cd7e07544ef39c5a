# The outputs panel (desktop/src/ui/components/outputs/, module path ui::components::outputs): the
# Outputs page of the Settings window, the form of one output and of a batch, the add-several
# popup, the device volume and audio-link rows. Over the engine, the desk's rows and the shared
# controls; it links no window, so the Settings window and the tests reach it alike.
#
# The Settings window (desktop/src/ui/windows/settings/, module path ui::windows::settings) opens
# through the shared secondary-window steps, so like the frame and the EQ window it is built into
# the main window's library, whose top bar opens it.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_outputs_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/outputs/*.cpp")
  if(ui_outputs_sources)
    add_library(tolvane_ui_outputs STATIC ${ui_outputs_sources})
    tolvane_warnings(tolvane_ui_outputs)
    target_include_directories(tolvane_ui_outputs PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_outputs PUBLIC tolvane_ui_rows tolvane_ui_track_editors tolvane_engine shared_ui_controls
      reactive runtime fmt::fmt)
  endif()

  file(GLOB settings_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/settings/*.cpp")
  function(_tolvane_outputs_setup)
    if(TARGET tolvane_main_window AND TARGET tolvane_ui_outputs)
      target_sources(tolvane_main_window PRIVATE ${settings_window_sources})
      target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_outputs)
    endif()
    # Every test folder named outputs* tests the panel's components on their own.
    foreach(test_target desktop_outputs_tests desktop_outputs_forms_tests)
      if(TARGET ${test_target} AND TARGET tolvane_ui_outputs)
        target_link_libraries(${test_target} PRIVATE tolvane_ui_outputs)
        # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
        # inside std::shared_ptr at -O2.
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
    # The Settings window's tests open it through the main window's openers; its page benchmark
    # (1,000 outputs in a real page) mounts its root.
    foreach(test_target desktop_settings_window_tests bench_desktop_outputs_page)
      if(TARGET ${test_target})
        target_link_libraries(${test_target} PRIVATE tolvane_main_window webview_shell_gtk)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_outputs_setup)
endif()

if(NOT TOLVANE_FUZZ)
  # The Settings window end to end: opened by its opener in a real WebKitGTK window under a private
  # X display (xvfb-run -a), its Outputs page measured, a row dragged with the real pointer, and
  # photographed in both themes.
  tolvane_window_test(desktop_settings_window_page SOURCES settings_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "outputs;window")
endif()
