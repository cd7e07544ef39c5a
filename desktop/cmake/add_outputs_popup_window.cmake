# The Outputs page's add-several popup in a real WebKitGTK page under a private X display
# (xvfb-run -a), filled in with the real pointer and keyboard.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_add_outputs_popup_window SOURCES add_outputs_popup_window_test.cpp
    LIBS tolvane_ui_outputs shared_ui_controls LABELS "outputs;window")
endif()
