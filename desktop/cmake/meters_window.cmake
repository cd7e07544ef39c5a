# The Meters window and its opener (desktop/src/ui/windows/meters/, module path ui::windows::meters),
# built into the main window's library, which opens it. Every test folder named meters* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB meters_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/meters/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${meters_window_sources})
  tolvane_link_later(MATCHING "^desktop_meters.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

# The Clock, Cue Text and Meters windows in the running desk (xvfb-run -a, the private PulseAudio
# daemon): opened from the View menu and the top bar, the clock ticking, the cue text following
# the selection, the meters moving while a cue plays a tone on a null sink.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_display_windows_e2e display_windows_e2e_test.cpp LABELS "meters;clock;window;pulseaudio" PULSEAUDIO)
endif()
