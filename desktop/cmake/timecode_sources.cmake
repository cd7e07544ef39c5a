# The timecode sources panel (desktop/src/ui/components/timecode_sources/, module path
# ui::components::timecode_sources): the Timecode page of the Settings window, the form of one
# source and its edits. Over the engine, the desk's rows, the device pages' keys, the timecode
# display and the shared controls; it links no window, so the Settings window and the tests reach
# it alike.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_timecode_sources FOLDERS ui/components/timecode_sources
    DEPS tolvane_ui_device_panels tolvane_ui_rows tolvane_ui_timecode_display tolvane_engine shared_ui_controls reactive
         runtime fmt::fmt)
  tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_timecode_sources WHEN tolvane_ui_timecode_sources)
  # The Timecode tab's page benchmark mounts the Settings window's root.
  tolvane_link_later(TARGETS bench_desktop_timecode_tab_page LIBS tolvane_main_window webview_shell_gtk)
  tolvane_link_later(TARGETS desktop_timecode_sources_tests bench_desktop_timecode_tab_page bench_desktop_timecode_displays
    LIBS tolvane_ui_timecode_sources WHEN tolvane_ui_timecode_sources WHOLE_STORE)
endif()

# The device tabs end to end in the running desk on a private X display (xvfb-run -a).
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_device_tabs_e2e device_tabs_e2e_test.cpp LABELS "settings;window")
endif()
