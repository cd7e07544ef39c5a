# The rich cue-text formatting toolbar (desktop/src/ui/components/cue_rich_toolbar/, module path
# ui::components::cue_rich_toolbar): page commands only, no window; the Edit cue text window and
# its tests reach it through the main window's library.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_cue_rich_toolbar_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/cue_rich_toolbar/*.cpp")
  if(ui_cue_rich_toolbar_sources)
    add_library(tolvane_ui_cue_rich_toolbar STATIC ${ui_cue_rich_toolbar_sources})
    tolvane_warnings(tolvane_ui_cue_rich_toolbar)
    target_include_directories(tolvane_ui_cue_rich_toolbar PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_cue_rich_toolbar PUBLIC reactive)
  endif()
  tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_cue_rich_toolbar WHEN tolvane_ui_cue_rich_toolbar)
endif()
