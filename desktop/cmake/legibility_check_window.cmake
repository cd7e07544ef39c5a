# The window tests' legibility check run on small fixtures in a real WebKitGTK page under a private
# X display (xvfb-run -a): what it must name and what it must leave alone.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_legibility_check_window SOURCES legibility_check_window_test.cpp
    LIBS shared_ui_controls LABELS "window")
endif()
