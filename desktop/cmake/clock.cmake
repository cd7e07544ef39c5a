# The timecode display (desktop/src/ui/components/timecode_display/, module path
# ui::components::timecode_display): one source's running timecode, read through the store's
# timecode clocks. The clock readout (desktop/src/ui/components/clock/, module path
# ui::components::clock): the time of day and a timecode display per source of the open project,
# shown by the main window's inline clock and by the clock window.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_timecode_display FOLDERS ui/components/timecode_display
    DEPS tolvane_engine_state reactive runtime)
  tolvane_ui_library(tolvane_ui_clock FOLDERS ui/components/clock
    DEPS tolvane_ui_timecode_display tolvane_engine_state reactive runtime PRIVATE_DEPS fmt::fmt)

  tolvane_link_later(TARGETS desktop_clock_tests LIBS tolvane_ui_clock)
endif()

# The readout's layout rules in a real WebKitGTK page under a private X display (xvfb-run -a).
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_clock_layout_window SOURCES clock_layout_window_test.cpp
    LIBS tolvane_ui_clock shared_ui_controls LABELS "clock;window")
endif()
