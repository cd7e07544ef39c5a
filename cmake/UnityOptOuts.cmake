# Sources that a unity build compiles alone (paths from the source root): in a batch with the
# other sources of its target, each met a file-local name of theirs (a helper or constant of the
# same name, a local that shadows one, a name made ambiguous by a using-directive), or read a
# formatter that another source had declared differently; the benchmarks that hold an X display
# include Xlib, whose macros (None, Status, Bool) would rename what later sources declare. One
# more for a fault not understood:
# shared-ui's cue list view, built for WebAssembly in the batch after its list rules, lost the
# page's seek by swipe along a row (the browser test's sought cue never played); alone, or with
# the rules' seek start kept out of line, it works.
set(TOLVANE_UNITY_OPT_OUTS
  core/tests/log_test.cpp
  core/tests/record_id_test.cpp
  desktop/bench/audio_gaps_bench.cpp
  desktop/bench/bare_page_frame.cpp
  desktop/bench/bare_page_input.cpp
  desktop/bench/desk_cpu.cpp
  desktop/bench/input_to_paint.cpp
  desktop/src/engine/analytics/waveform.cpp
  desktop/src/engine/notation/notation_reader.cpp
  desktop/src/engine/playback/control/net.cpp
  desktop/src/engine/playback/control/sq_link.cpp
  desktop/src/engine/playback/control/vocabulary.cpp
  desktop/src/engine/playback/device_manager.cpp
  desktop/src/engine/playback/device_open.cpp
  desktop/src/engine/playback/go.cpp
  desktop/src/engine/send/project_send.cpp
  desktop/src/engine/split/wav_layout.cpp
  desktop/src/engine/timecode/artnet_input.cpp
  desktop/src/engine/timecode/artnet_output.cpp
  desktop/src/ui/components/outputs/link_name.cpp
  desktop/src/ui/components/outputs/output_form.cpp
  desktop/src/ui/components/outputs/outputs_batch.cpp
  desktop/src/ui/components/waveform/waveform_input.cpp
  desktop/src/ui/windows/batch_edit/batch_edit_rows.cpp
  desktop/tests/cue_manager/progress_test.cpp
  desktop/tests/edit_cue_text/edit_cue_text_window_test.cpp
  desktop/tests/link/link_service_test.cpp
  desktop/tests/model/osc_preset_test.cpp
  desktop/tests/project/writer_test.cpp
  desktop/tests/server/server_dezuvodo_test.cpp
  desktop/tests/server/server_limits_test.cpp
  desktop/tests/server/server_routes_test.cpp
  desktop/tests/track_list_edits/delete_marker_test.cpp
  desktop/tests/waveform/waveform_envelope_test.cpp
  desktop/tests/waveform/waveform_geometry_test.cpp
  platform/tests/pulse_playback_buffer_test.cpp
  reactive/tests/ui/component_test.cpp
  rtpmidi/tests/session_test.cpp
  shared-ui/src/components/cue_list/list_view.cpp
  shared-ui/tests/pad_grid/cue_pad_test.cpp
  shared-ui/tests/pad_grid/pad_grid_test.cpp
  shared-ui/tests/text/shown_text_test.cpp
  shared-ui/tests/text/stepper_test.cpp
  shared-ui/tests/text/text_input_test.cpp
  shared-ui/tests/text/time_clock_test.cpp
  web-remote/tests/snapshot_test.cpp
  web-remote/ui/src/transport.cpp
  webview-shell/src/file_upload.cpp
  webview-shell/src/query.cpp
)
