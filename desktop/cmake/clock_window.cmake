# The Clock window (desktop/src/ui/windows/clock/, module path ui::windows::clock),
# built into the main window's library, which opens it. Every test folder named clock_window* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB clock_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/clock/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${clock_window_sources})
  tolvane_link_later(MATCHING "^desktop_clock_window.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

# The Clock, Cue Text and Meters windows opened by their openers in real WebKitGTK windows under a
# private X display (xvfb-run -a): their sizes, the fit of the clock face and the cue text as the
# windows change size, and screenshots in both themes.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_display_windows_window SOURCES display_windows_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "clock;window")
endif()
