# The Cue Text window (the viewer) (desktop/src/ui/windows/cue_text_viewer/, module path ui::windows::cue_text_viewer),
# built into the main window's library, which opens it. Every test folder named cue_text_viewer* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB cue_text_viewer_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/cue_text_viewer/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${cue_text_viewer_window_sources})
  tolvane_link_later(MATCHING "^desktop_cue_text_viewer.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

# The Clock window's UI time with eight running sources and the viewer's render on a keystroke;
# the Clock, Cue Text and Meters windows from their openers to their first painted frame.
if(NOT TOLVANE_FUZZ)
  tolvane_link_later(TARGETS bench_desktop_display_windows LIBS tolvane_main_window WHOLE_STORE)
  tolvane_link_later(TARGETS bench_desktop_display_windows_open
    LIBS tolvane_main_window webview_shell_gtk PkgConfig::TOLVANE_GTK3 WHOLE_STORE)
endif()
