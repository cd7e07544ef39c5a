# The main window's tool bar (desktop/src/ui/components/top_bar/, module path
# ui::components::top_bar): over the application store, the project operations that add cues from
# files, the audio file dialog and the shared controls. The root mounts it; it links no window.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_top_bar FOLDERS ui/components/top_bar
    DEPS tolvane_engine_state tolvane_engine_project_ops tolvane_app shared_ui_controls reactive fmt::fmt)
  if(TARGET tolvane_ui_top_bar)
    tolvane_link_later(TARGETS desktop_top_bar_tests LIBS tolvane_ui_top_bar WHOLE_STORE)
  endif()
endif()
