# The secondary window frame and the one way secondary windows open (desktop/src/ui/windows/frame/,
# module path ui::windows::frame). It reads the main window's settings effects and alert area and
# the main window's openers use it, so it is built into the main window's library.
if(NOT TOLVANE_FUZZ)
  file(GLOB frame_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/frame/*.cpp")
  if(frame_sources)
    tolvane_link_later(TARGETS tolvane_main_window SOURCES ${frame_sources})
  endif()
  tolvane_link_later(TARGETS desktop_frame_tests LIBS tolvane_main_window WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # A framed window end to end: a real WebKitGTK page under a private X display (xvfb-run -a).
  tolvane_window_test(desktop_frame_window SOURCES frame_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "frame;window" WINDOW_MANAGER)
  # Where the main window and the dialogs land, without and with a window manager's frames.
  tolvane_window_test(desktop_placement_window SOURCES placement_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "frame;window" WINDOW_MANAGER)
endif()

if(NOT TOLVANE_FUZZ)
  tolvane_link_later(TARGETS bench_desktop_frame_open
    LIBS tolvane_main_window tolvane_edit_cue webview_shell_gtk PkgConfig::TOLVANE_GTK3 WHOLE_STORE)
endif()

# Every secondary window of the running desk opened ten times in a row and closed, and destroyed
# from outside while two cues play, without a window manager and under openbox, on a desk started
# with no WebKit variable.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_every_window_e2e every_window_e2e_test.cpp LABELS "frame;window" WINDOW_MANAGER
    TIMEOUT 900)
endif()
