# The EQ window (desktop/src/ui/windows/eq/, module path ui::windows::eq) and its graph editor
# (desktop/src/ui/components/eq_editor/, module path ui::components::eq_editor). The editor is a
# library of its own; the window opens through the shared secondary-window steps, so it is built
# into the main window's library like the frame, and the main window's openers reach it.
if(NOT TOLVANE_FUZZ)
  file(GLOB eq_editor_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/eq_editor/*.cpp")
  add_library(tolvane_ui_eq_editor STATIC ${eq_editor_sources})
  tolvane_warnings(tolvane_ui_eq_editor)
  target_include_directories(tolvane_ui_eq_editor PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_eq_editor PUBLIC tolvane_engine_model tolvane_engine_state shared_ui_controls reactive
    runtime core)

  file(GLOB eq_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/eq/*.cpp")
  function(_tolvane_eq_window_setup)
    if(TARGET tolvane_main_window AND eq_window_sources)
      target_sources(tolvane_main_window PRIVATE ${eq_window_sources})
      target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_eq_editor tolvane_engine_analytics)
    endif()
    if(TARGET desktop_eq_editor_tests)
      target_link_libraries(desktop_eq_editor_tests PRIVATE tolvane_ui_eq_editor)
    endif()
    if(TARGET bench_desktop_eq_editor_bench)
      target_link_libraries(bench_desktop_eq_editor_bench PRIVATE tolvane_main_window)
      target_compile_options(bench_desktop_eq_editor_bench PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
    if(TARGET desktop_eq_window_tests)
      target_link_libraries(desktop_eq_window_tests PRIVATE tolvane_main_window)
      target_compile_options(desktop_eq_window_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_eq_window_setup)
endif()

if(NOT TOLVANE_FUZZ)
  # The window end to end: a real WebKitGTK page under a private X display (xvfb-run -a), a real
  # click and drag on its graph, photographed in both themes, and its live spectrum of a track
  # played on a null sink of the private PulseAudio daemon.
  tolvane_window_test(desktop_eq_window_page SOURCES eq_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "eq;window;pulseaudio" PULSEAUDIO)
endif()
