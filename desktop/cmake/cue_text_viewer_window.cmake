# The Cue Text window (the viewer) (desktop/src/ui/windows/cue_text_viewer/, module path ui::windows::cue_text_viewer),
# built into the main window's library, which opens it. Every test folder named cue_text_viewer* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB cue_text_viewer_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/cue_text_viewer/*.cpp")
  function(_tolvane_cue_text_viewer_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${cue_text_viewer_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_cue_text_viewer.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_cue_text_viewer_window_setup)
endif()

# The Clock window's UI time with eight running sources and the viewer's render on a keystroke;
# the Clock, Cue Text and Meters windows from their openers to their first painted frame.
if(NOT TOLVANE_FUZZ)
  function(_tolvane_display_windows_bench_setup)
    if(TARGET bench_desktop_display_windows)
      target_link_libraries(bench_desktop_display_windows PRIVATE tolvane_main_window)
      target_compile_options(bench_desktop_display_windows PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
    if(TARGET bench_desktop_display_windows_open)
      target_link_libraries(bench_desktop_display_windows_open PRIVATE tolvane_main_window webview_shell_gtk
        PkgConfig::TOLVANE_GTK3)
      target_compile_options(bench_desktop_display_windows_open PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_display_windows_bench_setup)
endif()
