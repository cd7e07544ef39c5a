# The Control Devices page in a real WebKitGTK window with the frame under a private X display
# (xvfb-run -a): its layout, a real drag and the Delete key, photographed in both themes.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_control_devices_window SOURCES control_devices_window_test.cpp
    LIBS tolvane_main_window tolvane_ui_control_devices PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "window")
endif()
