# The cue list's tick benchmark renders the main list over the desk's cue rows (tolvane_ui_rows).
# The main list's page benchmark mounts the main window's list in a real WebKitGTK page (run it
# under xvfb-run -a, release preset).
tolvane_link_later(TARGETS bench_desktop_cue_list_tick LIBS tolvane_ui_rows WHEN tolvane_ui_rows)
# A whole GlobalStore built in the program gives g++ 12 a false maybe-uninitialized report.
tolvane_link_later(TARGETS bench_desktop_main_list_page LIBS tolvane_main_window webview_shell_gtk
  WHEN tolvane_main_window WHOLE_STORE)
