# The Add Multitrack Cue window and its opener (desktop/src/ui/windows/multitrack/, module path
# ui::windows::multitrack), built into the main window's library, which opens it. Every test folder
# named multitrack* tests it through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB multitrack_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/multitrack/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${multitrack_window_sources})
  tolvane_link_later(MATCHING "^desktop_multitrack.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
  # The window's benchmarks mount its body, or open it in a real page.
  tolvane_link_later(TARGETS bench_desktop_multitrack_window LIBS tolvane_main_window WHOLE_STORE)
  tolvane_link_later(TARGETS bench_desktop_multitrack_open
    LIBS tolvane_main_window webview_shell_gtk PkgConfig::TOLVANE_GTK3 WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The Add Multitrack Cue window in a real WebKitGTK page under a private X display (xvfb-run -a):
  # opened by its opener for an 8-channel recording, measured, photographed in both themes.
  tolvane_window_test(desktop_multitrack_window_page SOURCES multitrack_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "multitrack;window")
endif()

if(NOT TOLVANE_FUZZ)
  # Add Multitrack Cue end to end through the running desk under a private X display: the top bar's
  # button clicked, the GTK file dialog answered by a typed path, an 8-channel recording split into
  # one cue of eight mono tracks, Ctrl+S.
  tolvane_desk_e2e_test(desktop_multitrack_e2e multitrack_e2e_test.cpp LABELS "multitrack;window")
endif()
