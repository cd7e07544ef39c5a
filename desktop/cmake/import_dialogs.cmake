# The cue pick list the Import Cues and Batch Edit Cues windows share
# (desktop/src/ui/components/import_dialogs/, module path ui::components::import_dialogs). The main
# window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  file(GLOB import_dialogs_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/import_dialogs/*.cpp")
  add_library(tolvane_ui_import_dialogs STATIC ${import_dialogs_sources})
  tolvane_warnings(tolvane_ui_import_dialogs)
  target_include_directories(tolvane_ui_import_dialogs PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_import_dialogs PUBLIC shared_ui_controls reactive core fmt::fmt)

  tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_import_dialogs)
  # The page benchmark shows the list in a real window (the shell and the start-up's assets).
  tolvane_link_later(TARGETS bench_desktop_cue_pick_list_page LIBS tolvane_main_window webview_shell_gtk)
  tolvane_link_later(TARGETS desktop_import_dialogs_tests bench_desktop_cue_pick_list bench_desktop_cue_pick_list_page
    LIBS tolvane_ui_import_dialogs)
endif()
