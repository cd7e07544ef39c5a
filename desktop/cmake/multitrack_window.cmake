# The Add Multitrack Cue window and its opener (desktop/src/ui/windows/multitrack/, module path
# ui::windows::multitrack), built into the main window's library, which opens it. Every test folder
# named multitrack* tests it through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB multitrack_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/multitrack/*.cpp")
  function(_tolvane_multitrack_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${multitrack_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_multitrack.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
    # The window's benchmarks mount its body, or open it in a real page.
    if(TARGET bench_desktop_multitrack_window)
      target_link_libraries(bench_desktop_multitrack_window PRIVATE tolvane_main_window)
      target_compile_options(bench_desktop_multitrack_window PRIVATE
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
    if(TARGET bench_desktop_multitrack_open)
      target_link_libraries(bench_desktop_multitrack_open PRIVATE tolvane_main_window webview_shell_gtk
        PkgConfig::TOLVANE_GTK3)
      target_compile_options(bench_desktop_multitrack_open PRIVATE
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_multitrack_window_setup)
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
