if(NOT TOLVANE_FUZZ)
  # The click and go track forms in a real Edit Cue window (xvfb-run -a): the rows on the track
  # grid, photographed in both themes.
  tolvane_window_test(desktop_track_editor_forms_window SOURCES track_editor_forms_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()
