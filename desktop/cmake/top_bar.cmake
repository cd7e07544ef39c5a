# The main window's tool bar (desktop/src/ui/components/top_bar/, module path
# ui::components::top_bar): over the application store, the project operations that add cues from
# files, the audio file dialog and the shared controls. The root mounts it; it links no window.
if(NOT TOLVANE_FUZZ)
  file(GLOB top_bar_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/top_bar/*.cpp")
  if(top_bar_sources)
    add_library(tolvane_ui_top_bar STATIC ${top_bar_sources})
    tolvane_warnings(tolvane_ui_top_bar)
    target_include_directories(tolvane_ui_top_bar PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_top_bar PUBLIC tolvane_engine_state tolvane_engine_project_ops tolvane_app
      shared_ui_controls reactive fmt::fmt)
    tolvane_link_later(TARGETS desktop_top_bar_tests LIBS tolvane_ui_top_bar WHOLE_STORE)
  endif()
endif()
