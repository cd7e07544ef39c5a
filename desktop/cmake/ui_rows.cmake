# The desk's record types as rows of the shared list (desktop/src/ui/components/rows/, module path
# ui::components::rows): their traits and status memos, over the application store and the shared
# controls. Windows that show the desk's lists link it; it links no window.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_rows FOLDERS ui/components/rows
    DEPS tolvane_engine_state shared_ui_controls reactive)
  if(TARGET tolvane_ui_rows)
    tolvane_link_later(TARGETS desktop_ui_rows_tests LIBS tolvane_ui_rows)
  endif()
endif()
