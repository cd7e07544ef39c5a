# The editors of each track kind in the Edit Cue window's "Track" panel
# (desktop/src/ui/components/track_audio, track_click, track_go, track_control, with their shared
# props in track_editor/), one library; the Edit Cue window links it.
if(NOT TOLVANE_FUZZ)
  file(GLOB track_editor_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/track_editor/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/track_audio/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/track_click/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/track_go/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/track_control/*.cpp")
  add_library(tolvane_ui_track_editors STATIC ${track_editor_sources})
  tolvane_warnings(tolvane_ui_track_editors)
  # g++ 12 gives the audio form a false maybe-uninitialized report in the ThreadSanitizer build, as
  # it does for the other libraries and tests that build on the whole GlobalStore: kept a warning.
  target_compile_options(tolvane_ui_track_editors PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  target_include_directories(tolvane_ui_track_editors PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_track_editors PUBLIC tolvane_engine_state tolvane_engine_playback tolvane_ui_rows
    tolvane_ui_alert tolvane_timecode_input shared_ui_controls reactive runtime core)

  tolvane_link_later(TARGETS desktop_track_audio_tests desktop_track_click_tests desktop_track_go_tests
    desktop_track_control_tests LIBS tolvane_ui_track_editors)
endif()

if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a, the private PulseAudio daemon): a track's editors
  # heard on a null sink's monitor while its cue plays, and saved.
  tolvane_desk_e2e_test(desktop_track_editors_e2e track_editors_e2e_test.cpp LABELS "track_editors;window;pulseaudio" PULSEAUDIO)
endif()
