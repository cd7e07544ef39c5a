# The desk's own pieces of the shared controls (desktop/src/ui/components/, module path
# ui::components): built on the controls library only, so the windows that use them and their
# tests link them without the engine.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_components_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/*.cpp")
  # The dialog windows' key handler needs the store: tolvane_ui_windows builds it (startup.cmake).
  list(FILTER ui_components_sources EXCLUDE REGEX "/dialog_window_keys\\.cpp$")
  if(ui_components_sources)
    add_library(tolvane_ui_components STATIC ${ui_components_sources})
    tolvane_warnings(tolvane_ui_components)
    target_include_directories(tolvane_ui_components PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_components PUBLIC shared_ui_controls)

    tolvane_link_later(TARGETS desktop_ui_components_tests LIBS tolvane_ui_components)
  endif()
endif()
