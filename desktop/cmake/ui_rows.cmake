# The desk's record types as rows of the shared list (desktop/src/ui/components/rows/, module path
# ui::components::rows): their traits and status memos, over the application store and the shared
# controls. Windows that show the desk's lists link it; it links no window.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_rows_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/rows/*.cpp")
  if(ui_rows_sources)
    add_library(tolvane_ui_rows STATIC ${ui_rows_sources})
    tolvane_warnings(tolvane_ui_rows)
    target_include_directories(tolvane_ui_rows PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_rows PUBLIC tolvane_engine_state shared_ui_controls reactive)

    tolvane_link_later(TARGETS desktop_ui_rows_tests LIBS tolvane_ui_rows)
  endif()
endif()
