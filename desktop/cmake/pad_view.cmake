# The desk's pad view (desktop/src/ui/components/pad_view/, module path ui::components::pad_view):
# the shared pad grid over the project's cues, the pinned strip and the full pad view, wired to
# the play gate and the selection. The main window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  file(GLOB pad_view_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/pad_view/*.cpp")
  if(pad_view_sources)
    add_library(tolvane_pad_view STATIC ${pad_view_sources})
    tolvane_warnings(tolvane_pad_view)
    target_include_directories(tolvane_pad_view PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_pad_view PUBLIC tolvane_ui_rows tolvane_engine_state shared_ui_controls reactive)

    tolvane_link_later(TARGETS desktop_pad_view_tests LIBS tolvane_pad_view)
  endif()
endif()
