# The secondary window frame and the one way secondary windows open (desktop/src/ui/windows/frame/,
# module path ui::windows::frame). It reads the main window's settings effects and alert area and
# the main window's openers use it, so it is built into the main window's library.
if(NOT TOLVANE_FUZZ)
  file(GLOB frame_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/frame/*.cpp")
  function(_tolvane_frame_setup)
    if(TARGET tolvane_main_window AND frame_sources)
      target_sources(tolvane_main_window PRIVATE ${frame_sources})
    endif()
    if(TARGET desktop_frame_tests)
      target_link_libraries(desktop_frame_tests PRIVATE tolvane_main_window)
      target_compile_options(desktop_frame_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_frame_setup)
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
  function(_tolvane_frame_bench_setup)
    if(TARGET bench_desktop_frame_open)
      target_link_libraries(bench_desktop_frame_open PRIVATE tolvane_main_window tolvane_edit_cue webview_shell_gtk PkgConfig::TOLVANE_GTK3)
      target_compile_options(bench_desktop_frame_open PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_frame_bench_setup)
endif()
