# Tests of the outputs panel's device rows on their own (desktop/tests/outputs_rows/): the Device
# Volume row and the audio-link Name and Latency rows, over the panel's library.
tolvane_link_later(TARGETS desktop_outputs_rows_tests LIBS tolvane_ui_outputs WHEN tolvane_ui_outputs)
