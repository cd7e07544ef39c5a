# The audio track editor also runs the track bounce, shares the waveform editor's trim limits and
# opens files through the application's audio file dialog (desktop/src/process/file_dialog).
if(NOT TOLVANE_FUZZ)
  target_link_libraries(tolvane_ui_track_editors PUBLIC tolvane_engine_bounce tolvane_ui_waveform tolvane_app)
endif()
