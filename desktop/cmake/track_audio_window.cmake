if(NOT TOLVANE_FUZZ)
  # The audio track form in a real Edit Cue window (xvfb-run -a): its rows on the track grid, the
  # analysis below, a real fader drag; photographed in both themes.
  tolvane_window_test(desktop_edit_cue_audio_window SOURCES edit_cue_audio_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()
