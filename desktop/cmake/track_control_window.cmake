if(NOT TOLVANE_FUZZ)
  # The control track's form in a real Edit Cue window (xvfb-run -a): its grid's geometry,
  # photographed in both themes.
  tolvane_window_test(desktop_edit_cue_control_window SOURCES edit_cue_control_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()
