# The Edit cue text window (desktop/src/ui/windows/edit_cue_text/, module path ui::windows::edit_cue_text),
# built into the main window's library, which opens it. Every test folder named edit_cue_text* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB edit_cue_text_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/edit_cue_text/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${edit_cue_text_window_sources})
  tolvane_link_later(MATCHING "^desktop_edit_cue_text.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
  # The keystroke and open-to-first-frame benchmark mounts the root and opens it in real pages.
  if(TARGET webview_shell_gtk)
    tolvane_link_later(TARGETS bench_desktop_edit_cue_text_window
      LIBS tolvane_main_window webview_shell_gtk PkgConfig::TOLVANE_GTK3 WHOLE_STORE)
  endif()
endif()

# The window in a real WebKitGTK page under a private X display (xvfb-run -a): keys by xdotool,
# real clicks on the toolbar, screenshots in both themes.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_edit_cue_text_window SOURCES edit_cue_text_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "edit_cue_text;window")
endif()

# The running desk end to end (xvfb-run -a): Ctrl+T opens the window, bold typed text is saved and
# shown by the main window.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_edit_cue_text_e2e edit_cue_text_e2e_test.cpp LABELS "edit_cue_text;window")
endif()
