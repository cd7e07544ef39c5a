# The timecode field typed with real keys in a real WebKitGTK page under a private X display
# (xvfb-run -a).
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk AND TARGET tolvane_timecode_input)
  tolvane_window_test(desktop_timecode_input_window SOURCES timecode_input_window_test.cpp
    LIBS tolvane_timecode_input shared_ui_controls fmt::fmt LABELS "timecode;window")
endif()
