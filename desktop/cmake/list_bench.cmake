# The cue list's tick benchmark renders the main list over the desk's cue rows (tolvane_ui_rows).
function(_tolvane_list_bench_setup)
  if(TARGET bench_desktop_cue_list_tick AND TARGET tolvane_ui_rows)
    target_link_libraries(bench_desktop_cue_list_tick PRIVATE tolvane_ui_rows)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_list_bench_setup)
