# The rich cue-text formatting toolbar (desktop/src/ui/components/cue_rich_toolbar/, module path
# ui::components::cue_rich_toolbar): page commands only, no window; the Edit cue text window and
# its tests reach it through the main window's library.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_cue_rich_toolbar FOLDERS ui/components/cue_rich_toolbar DEPS reactive)
  tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_cue_rich_toolbar WHEN tolvane_ui_cue_rich_toolbar)
endif()
