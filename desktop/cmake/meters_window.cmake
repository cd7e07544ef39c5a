# The Meters window and its opener (desktop/src/ui/windows/meters/, module path ui::windows::meters),
# built into the main window's library, which opens it. Every test folder named meters* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB meters_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/meters/*.cpp")
  function(_tolvane_meters_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${meters_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_meters.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_meters_window_setup)
endif()

# The Clock, Cue Text and Meters windows in the running desk (xvfb-run -a, the private PulseAudio
# daemon): opened from the View menu and the top bar, the clock ticking, the cue text following
# the selection, the meters moving while a cue plays a tone on a null sink.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_display_windows_e2e display_windows_e2e_test.cpp LABELS "meters;clock;window;pulseaudio" PULSEAUDIO)
endif()
