if(NOT TOLVANE_FUZZ)
  # The control track's form in a real Edit Cue window (xvfb-run -a): its grid's geometry,
  # photographed in both themes.
  tolvane_window_test(desktop_edit_cue_control_window SOURCES edit_cue_control_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()

if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a): Edit Cue on control tracks whose OSC devices name a
  # command preset, of each console model, the file there or missing.
  tolvane_desk_e2e_test(desktop_edit_cue_control_e2e edit_cue_control_e2e_test.cpp LABELS "edit_cue;window"
    PROPERTIES TIMEOUT 600)
endif()
