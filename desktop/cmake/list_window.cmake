# The main cue list in a real WebKitGTK window under a private X display (xvfb-run -a), over a real
# application store of 10,000 cues, driven with xdotool and photographed with ffmpeg; the GTK and
# WebKit leak suppressions are the shell window test's. Registered once the desk's row types and
# the GTK shell are part of the build (checked at the end of the folder: the row types' library is
# declared by another area's file).
if(NOT TOLVANE_FUZZ)
  function(_tolvane_list_window_setup)
    if(NOT TARGET webview_shell_gtk OR NOT TARGET tolvane_ui_rows)
      return()
    endif()
    find_program(TOLVANE_XDOTOOL xdotool)
    find_program(TOLVANE_FFMPEG ffmpeg)
    if(TOLVANE_XDOTOOL AND TOLVANE_FFMPEG)
      tolvane_window_test(desktop_list_window SOURCES cue_list_window_test.cpp
        LIBS tolvane_ui_rows tolvane_engine_state shared_ui_controls LABELS "window;list" TIMEOUT 300)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_list_window_setup)
endif()
