# The cue list's tick benchmark renders the main list over the desk's cue rows (tolvane_ui_rows).
# The main list's page benchmark mounts the main window's list in a real WebKitGTK page (run it
# under xvfb-run -a, release preset).
function(_tolvane_list_bench_setup)
  if(TARGET bench_desktop_cue_list_tick AND TARGET tolvane_ui_rows)
    target_link_libraries(bench_desktop_cue_list_tick PRIVATE tolvane_ui_rows)
  endif()
  if(TARGET bench_desktop_main_list_page AND TARGET tolvane_main_window)
    target_link_libraries(bench_desktop_main_list_page PRIVATE tolvane_main_window webview_shell_gtk)
    # A whole GlobalStore built in the program gives g++ 12 a false maybe-uninitialized report.
    target_compile_options(bench_desktop_main_list_page PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  endif()
endfunction()
cmake_language(DEFER CALL _tolvane_list_bench_setup)
