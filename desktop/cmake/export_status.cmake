# The status bar's export and send progress (desktop/src/ui/components/export_status/, module path
# ui::components::export_status): over the export jobs' host and the shared controls, so the
# bottom bar mounts it without knowing the jobs.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_export_status FOLDERS ui/components/export_status
    DEPS tolvane_engine_export shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_export_status)
    tolvane_link_later(TARGETS desktop_export_status_tests LIBS tolvane_ui_export_status)
  endif()
endif()
