# The outputs panel (desktop/src/ui/components/outputs/, module path ui::components::outputs): the
# Outputs page of the Settings window, the form of one output and of a batch, the add-several
# popup, the device volume and audio-link rows. Over the engine, the desk's rows and the shared
# controls; it links no window, so the Settings window and the tests reach it alike.
#
# The Settings window (desktop/src/ui/windows/settings/, module path ui::windows::settings) opens
# through the shared secondary-window steps, so like the frame and the EQ window it is built into
# the main window's library, whose top bar opens it.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_outputs FOLDERS ui/components/outputs
    DEPS tolvane_ui_rows tolvane_ui_track_editors tolvane_ui_device_meters tolvane_engine shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_outputs)
    # The Settings window, in the main window's library, shows the panel.
    file(GLOB settings_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/settings/*.cpp")
    tolvane_link_later(TARGETS tolvane_main_window PUBLIC SOURCES ${settings_window_sources} LIBS tolvane_ui_outputs)
    # Every test folder named outputs* tests the panel's components on their own.
    tolvane_link_later(TARGETS desktop_outputs_tests desktop_outputs_forms_tests LIBS tolvane_ui_outputs WHOLE_STORE)
  endif()
  # The Settings window's tests open it through the main window's openers; its page benchmark
  # (1,000 outputs in a real page) mounts its root.
  tolvane_link_later(TARGETS desktop_settings_window_tests bench_desktop_outputs_page
    LIBS tolvane_main_window webview_shell_gtk WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The Settings window end to end: opened by its opener in a real WebKitGTK window under a private
  # X display (xvfb-run -a), its Outputs page measured, a row dragged with the real pointer, and
  # photographed in both themes.
  tolvane_window_test(desktop_settings_window_page SOURCES settings_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "outputs;window")
endif()
