# The waveform editor's benchmarks (release preset). The drag benchmark mounts the Edit Cue window
# and the main window's list on TestRenderers over one store that plays on the real playback
# manager (a virtual device); the page benchmark shows the Edit Cue window in a real WebKitGTK page
# (run it under xvfb-run -a with WEBKIT_DISABLE_COMPOSITING_MODE=1).
if(NOT TOLVANE_FUZZ)
  function(_tolvane_waveform_bench_setup)
    foreach(bench bench_desktop_waveform_drag bench_desktop_waveform_page)
      if(TARGET ${bench} AND TARGET tolvane_main_window)
        target_link_libraries(${bench} PRIVATE tolvane_main_window tolvane_edit_cue tolvane_ui_waveform)
        # A whole GlobalStore built in the program gives g++ 12 a false maybe-uninitialized report.
        target_compile_options(${bench} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
    if(TARGET bench_desktop_waveform_page)
      target_link_libraries(bench_desktop_waveform_page PRIVATE webview_shell_gtk PkgConfig::TOLVANE_GTK3)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_waveform_bench_setup)
endif()
