# The status bar's export and send progress (desktop/src/ui/components/export_status/, module path
# ui::components::export_status): over the export jobs' host and the shared controls, so the
# bottom bar mounts it without knowing the jobs.
if(NOT TOLVANE_FUZZ)
  file(GLOB export_status_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/export_status/*.cpp")
  if(export_status_sources)
    add_library(tolvane_ui_export_status STATIC ${export_status_sources})
    tolvane_warnings(tolvane_ui_export_status)
    target_include_directories(tolvane_ui_export_status PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_export_status PUBLIC tolvane_engine_export shared_ui_controls reactive runtime fmt::fmt)

    tolvane_link_later(TARGETS desktop_export_status_tests LIBS tolvane_ui_export_status)
  endif()
endif()
