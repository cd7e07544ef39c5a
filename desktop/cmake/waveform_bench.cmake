# The waveform editor's benchmarks (release preset). The drag benchmark mounts the Edit Cue window
# and the main window's list on TestRenderers over one store that plays on the real playback
# manager (a virtual device); the page benchmark shows the Edit Cue window in a real WebKitGTK page
# (run it under xvfb-run -a).
if(NOT TOLVANE_FUZZ)
  tolvane_link_later(TARGETS bench_desktop_waveform_drag bench_desktop_waveform_page
    LIBS tolvane_main_window tolvane_edit_cue tolvane_ui_waveform WHEN tolvane_main_window WHOLE_STORE)
  tolvane_link_later(TARGETS bench_desktop_waveform_page LIBS webview_shell_gtk PkgConfig::TOLVANE_GTK3)
endif()
