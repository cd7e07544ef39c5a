# The EQ window (desktop/src/ui/windows/eq/, module path ui::windows::eq) and its graph editor
# (desktop/src/ui/components/eq_editor/, module path ui::components::eq_editor). The editor is a
# library of its own; the window opens through the shared secondary-window steps, so it is built
# into the main window's library like the frame, and the main window's openers reach it.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_eq_editor FOLDERS ui/components/eq_editor
    DEPS tolvane_engine_model tolvane_engine_state shared_ui_controls reactive runtime core)

  file(GLOB eq_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/eq/*.cpp")
  if(eq_window_sources)
    tolvane_link_later(TARGETS tolvane_main_window PUBLIC SOURCES ${eq_window_sources}
      LIBS tolvane_ui_eq_editor tolvane_engine_analytics)
  endif()
  tolvane_link_later(TARGETS desktop_eq_editor_tests LIBS tolvane_ui_eq_editor)
  tolvane_link_later(TARGETS bench_desktop_eq_editor_bench desktop_eq_window_tests LIBS tolvane_main_window WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The window end to end: a real WebKitGTK page under a private X display (xvfb-run -a), a real
  # click and drag on its graph, photographed in both themes, and its live spectrum of a track
  # played on a null sink of the private PulseAudio daemon.
  tolvane_window_test(desktop_eq_window_page SOURCES eq_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "eq;window;pulseaudio" PULSEAUDIO)
endif()
