# The waveform editor (desktop/src/ui/components/waveform/, module path ui::components::waveform):
# an audio track's waveform in the Edit Cue window, on which its trims, fades, markers and volume
# envelope are shaped. Its path comes from engine/analytics/waveform.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_waveform FOLDERS ui/components/waveform
    DEPS tolvane_engine_analytics tolvane_engine_model tolvane_engine_state tolvane_engine_playback tolvane_ui_rows
         shared_ui_controls core)

  tolvane_link_later(TARGETS desktop_waveform_tests LIBS tolvane_ui_waveform)
endif()
