# The desk's own pieces of the shared controls (desktop/src/ui/components/, module path
# ui::components): built on the controls library only, so the windows that use them and their
# tests link them without the engine.
if(NOT TOLVANE_FUZZ)
  # The dialog windows' key handler needs the store: tolvane_ui_windows builds it (startup.cmake).
  tolvane_ui_library(tolvane_ui_components FOLDERS ui/components EXCLUDE "/dialog_window_keys\\.cpp$"
    DEPS shared_ui_controls)
  if(TARGET tolvane_ui_components)
    tolvane_link_later(TARGETS desktop_ui_components_tests LIBS tolvane_ui_components)
  endif()
endif()
