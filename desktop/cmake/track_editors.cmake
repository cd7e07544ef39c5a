# The editors of each track kind in the Edit Cue window's "Track" panel
# (desktop/src/ui/components/track_audio, track_click, track_go, track_control, with their shared
# props in track_editor/), one library; the Edit Cue window links it.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_track_editors
    FOLDERS ui/components/track_editor ui/components/track_audio ui/components/track_click ui/components/track_go
            ui/components/track_control
    DEPS tolvane_engine_state tolvane_engine_playback tolvane_ui_rows tolvane_ui_alert tolvane_timecode_input
         shared_ui_controls reactive runtime core)
  # g++ 12 gives the audio form a false maybe-uninitialized report in the ThreadSanitizer build, as
  # it does for the other libraries and tests that build on the whole GlobalStore: kept a warning.
  target_compile_options(tolvane_ui_track_editors PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)

  tolvane_link_later(TARGETS desktop_track_audio_tests desktop_track_click_tests desktop_track_go_tests
    desktop_track_control_tests LIBS tolvane_ui_track_editors)
endif()

if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a, the private PulseAudio daemon): a track's editors
  # heard on a null sink's monitor while its cue plays, and saved.
  # Each of its three desks waits for the analysis of its tone, which a busy machine slows most.
  tolvane_desk_e2e_test(desktop_track_editors_e2e track_editors_e2e_test.cpp LABELS "track_editors;window;pulseaudio" PULSEAUDIO
    PROPERTIES TIMEOUT 900)
endif()
