# The Edit Cue window (desktop/src/ui/windows/edit_cue/, module path ui::windows::edit_cue): its
# root, keys and play commands, and the parts of its page. The main window links it to open it;
# so do its tests (every test folder named edit_cue*).
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_edit_cue FOLDERS ui/windows/edit_cue
    DEPS tolvane_ui_windows tolvane_ui_rows tolvane_ui_alert tolvane_ui_waveform tolvane_ui_track_editors
         tolvane_engine_state shared_ui_controls reactive runtime)

  tolvane_link_later(TARGETS desktop_edit_cue_tests desktop_edit_cue_toolbar_tests desktop_edit_cue_track_panel_tests
    LIBS tolvane_edit_cue)
  # The window's own tests also open it, and the cue text window from it, through the main
  # window's openers.
  tolvane_link_later(TARGETS desktop_edit_cue_tests LIBS tolvane_main_window WHEN tolvane_main_window WHOLE_STORE)

  # The window's render benchmark mounts it beside the main window's cue list.
  tolvane_link_later(TARGETS bench_desktop_edit_cue_render LIBS tolvane_edit_cue tolvane_ui_rows WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The window end to end: opened by the main window's opener in a real WebKitGTK window under a
  # private X display (xvfb-run -a), its page queried and photographed in both themes.
  tolvane_window_test(desktop_edit_cue_window SOURCES edit_cue_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()

if(NOT TOLVANE_FUZZ)
  # The window's waveform editor end to end (xvfb-run -a): an analysed track drawn, its handles
  # placed, its menu opened by a real right-click, its played part animated; photographed.
  tolvane_window_test(desktop_edit_cue_waveform_window SOURCES edit_cue_waveform_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 LABELS "edit_cue;window")
endif()

if(NOT TOLVANE_FUZZ)
  # The running desk end to end (xvfb-run -a): Ctrl+E opens the window, a name typed there is saved.
  tolvane_desk_e2e_test(desktop_edit_cue_e2e edit_cue_e2e_test.cpp LABELS "edit_cue;window"
    PROPERTIES TIMEOUT 600)
endif()
