# The desk's pad view (desktop/src/ui/components/pad_view/, module path ui::components::pad_view):
# the shared pad grid over the project's cues, the pinned strip and the full pad view, wired to
# the play gate and the selection. The main window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_pad_view FOLDERS ui/components/pad_view
    DEPS tolvane_ui_rows tolvane_engine_state shared_ui_controls reactive)
  if(TARGET tolvane_pad_view)
    tolvane_link_later(TARGETS desktop_pad_view_tests LIBS tolvane_pad_view)
  endif()
endif()
