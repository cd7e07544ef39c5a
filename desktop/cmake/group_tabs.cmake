# The main window's group tab bar (desktop/src/ui/components/group_tabs/, module path
# ui::components::group_tabs): over the application store, its alert flows and the shared
# controls (context menu, tooltip). The main window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  file(GLOB group_tabs_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/group_tabs/*.cpp")
  if(group_tabs_sources)
    add_library(tolvane_group_tabs STATIC ${group_tabs_sources})
    tolvane_warnings(tolvane_group_tabs)
    target_include_directories(tolvane_group_tabs PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_group_tabs PUBLIC tolvane_engine_state shared_ui_controls reactive)

    function(_tolvane_group_tabs_tests_setup)
      if(TARGET desktop_group_tabs_tests)
        target_link_libraries(desktop_group_tabs_tests PRIVATE tolvane_group_tabs)
        find_program(TOLVANE_NODE NAMES node nodejs)
        target_compile_definitions(desktop_group_tabs_tests PRIVATE
          GROUP_TABS_PAGE_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/tests/group_tabs/scroll_page_check.js")
        if(TOLVANE_NODE)
          target_compile_definitions(desktop_group_tabs_tests PRIVATE TOLVANE_NODE="${TOLVANE_NODE}")
        endif()
      endif()
    endfunction()
    cmake_language(DEFER CALL _tolvane_group_tabs_tests_setup)
  endif()
endif()
