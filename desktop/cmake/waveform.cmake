# The waveform editor (desktop/src/ui/components/waveform/, module path ui::components::waveform):
# an audio track's waveform in the Edit Cue window, on which its trims, fades, markers and volume
# envelope are shaped. Its path comes from engine/analytics/waveform.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_waveform_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/waveform/*.cpp")
  add_library(tolvane_ui_waveform STATIC ${ui_waveform_sources})
  tolvane_warnings(tolvane_ui_waveform)
  target_include_directories(tolvane_ui_waveform PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_waveform PUBLIC tolvane_engine_analytics tolvane_engine_model tolvane_engine_state
                        tolvane_engine_playback tolvane_ui_rows shared_ui_controls core)

  tolvane_link_later(TARGETS desktop_waveform_tests LIBS tolvane_ui_waveform)
endif()
