# The main window's group tab bar (desktop/src/ui/components/group_tabs/, module path
# ui::components::group_tabs): over the application store, its alert flows and the shared
# controls (context menu, tooltip). The main window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_group_tabs FOLDERS ui/components/group_tabs
    DEPS tolvane_engine_state shared_ui_controls reactive)
  if(TARGET tolvane_group_tabs)
    tolvane_link_later(TARGETS desktop_group_tabs_tests LIBS tolvane_group_tabs)
    tolvane_node_page_check(desktop_group_tabs_tests GROUP_TABS_PAGE_CHECK
      "${CMAKE_CURRENT_SOURCE_DIR}/tests/group_tabs/scroll_page_check.js")
  endif()
endif()
