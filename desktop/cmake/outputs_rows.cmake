# Tests of the outputs panel's device rows on their own (desktop/tests/outputs_rows/): the Device
# Volume row and the audio-link Name and Latency rows, over the panel's library.
function(_tolvane_outputs_rows_tests_setup)
  if(TARGET desktop_outputs_rows_tests AND TARGET tolvane_ui_outputs)
    target_link_libraries(desktop_outputs_rows_tests PRIVATE tolvane_ui_outputs)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_outputs_rows_tests_setup)
