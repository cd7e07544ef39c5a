# The output form's audio-link and Device Volume rows in a real WebKitGTK page under a private X display
# (xvfb-run -a), typed into with the real keyboard.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_output_link_rows_window SOURCES output_link_rows_window_test.cpp
    LIBS tolvane_ui_outputs shared_ui_controls LABELS "outputs;window")
endif()
