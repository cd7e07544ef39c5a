# The window's alert card (desktop/src/ui/components/alert/, module path ui::components::alert):
# the view of a window's AlertStore over the shared controls. Window roots link it.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_alert FOLDERS ui/components/alert
    DEPS tolvane_engine_state shared_ui_controls reactive)

  tolvane_link_later(TARGETS desktop_alert_tests LIBS tolvane_ui_alert)
endif()
