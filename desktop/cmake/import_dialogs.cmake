# The cue pick list the Import Cues and Batch Edit Cues windows share
# (desktop/src/ui/components/import_dialogs/, module path ui::components::import_dialogs). The main
# window links it; so do its tests.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_import_dialogs FOLDERS ui/components/import_dialogs
    DEPS shared_ui_controls reactive core fmt::fmt)

  tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_import_dialogs)
  # The page benchmark shows the list in a real window (the shell and the start-up's assets).
  tolvane_link_later(TARGETS bench_desktop_cue_pick_list_page LIBS tolvane_main_window webview_shell_gtk)
  tolvane_link_later(TARGETS desktop_import_dialogs_tests bench_desktop_cue_pick_list bench_desktop_cue_pick_list_page
    LIBS tolvane_ui_import_dialogs)
endif()
