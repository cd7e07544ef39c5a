# The window's alert card (desktop/src/ui/components/alert/, module path ui::components::alert):
# the view of a window's AlertStore over the shared controls. Window roots link it.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_alert_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/alert/*.cpp")
  add_library(tolvane_ui_alert STATIC ${ui_alert_sources})
  tolvane_warnings(tolvane_ui_alert)
  target_include_directories(tolvane_ui_alert PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_alert PUBLIC tolvane_engine_state shared_ui_controls reactive)

  tolvane_link_later(TARGETS desktop_alert_tests LIBS tolvane_ui_alert)
endif()
