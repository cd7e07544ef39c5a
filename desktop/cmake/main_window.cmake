# The main window's root, its event loop, commands and engine tasks (desktop/src/ui/windows/main/,
# module path ui::windows::main). It ties every engine subsystem, the server and the GTK window
# code together, so only the program and its own tests link it.
if(NOT TOLVANE_FUZZ)
  file(GLOB main_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/main/*.cpp")
  if(main_window_sources)
    add_library(tolvane_main_window ${main_window_sources})
    tolvane_warnings(tolvane_main_window)
    target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_windows tolvane_edit_cue tolvane_ui_rows tolvane_ui_top_bar tolvane_ui_clock tolvane_ui_alert tolvane_group_tabs tolvane_pad_view tolvane_ui_notifications tolvane_ui_export_status tolvane_app tolvane_engine runtime
      PRIVATE PkgConfig::TOLVANE_GTK3 nlohmann_json::nlohmann_json)
  else()
    add_library(tolvane_main_window INTERFACE)
    target_link_libraries(tolvane_main_window INTERFACE tolvane_ui_windows tolvane_app tolvane_engine runtime)
  endif()
  target_link_libraries(tolvane PRIVATE tolvane_main_window)

  tolvane_link_later(TARGETS desktop_main_window_tests bench_desktop_main_window_bench bench_desktop_main_window_events_bench
    bench_desktop_remote_play_events_bench LIBS tolvane_main_window WHOLE_STORE)
  # The device-removal test on the sound server drives the main window's device watcher task.
  tolvane_link_later(TARGETS desktop_pulseaudio_tests LIBS tolvane_main_window)
endif()

if(NOT TOLVANE_FUZZ)
  # The running desk end to end: the real program on a private display (xvfb-run -a) with a
  # PulseAudio daemon of its own, fired from HTTP, OSC and the keyboard (xdotool). Its
  # seventeen tests take 2 minutes at rest and 12 pinned to two cores beside four busy loops.
  pkg_check_modules(TOLVANE_X11 REQUIRED IMPORTED_TARGET x11)
  tolvane_desk_process_test(desktop_main_window_e2e
    SOURCES process-tests/main_window_e2e_test.cpp process-tests/x11_close.cpp LIBS PkgConfig::TOLVANE_X11
    LABELS "main_window;window;pulseaudio" TIMEOUT 1800 PULSEAUDIO)
endif()

# The running desk end to end (xvfb-run -a): prompts and popup fields take the keys typed into
# them, and quitting asks before it closes any window.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_prompt_keys_e2e prompt_keys_e2e_test.cpp LABELS "main_window;window")
endif()

# The running desk (xvfb-run -a) under a flood of OSC /next and /previous: its memory, the page
# keeping up with its selection, and its web processes ending with it when it is killed.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_selection_flood_e2e selection_flood_e2e_test.cpp LABELS "main_window;window;osc")
endif()

# The running desk (xvfb-run -a) on two processors playing a tone under a flood of OSC /next and
# /previous: no hole in the sink's monitor, the selected row always in view. It runs alone: other
# tests on the same processors would be holes of their own.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_next_flood_sound_e2e next_flood_sound_e2e_test.cpp LABELS "main_window;window;osc;pulseaudio"
    PULSEAUDIO PROPERTIES RUN_SERIAL TRUE)
endif()

# The running desk end to end (xvfb-run -a): the transport's buttons act on the first click with a
# popup open, and Escape in every popup field of every window closes the popup (in the main window
# it stops all as well).
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_popups_e2e popups_e2e_test.cpp LABELS "main_window;window")
endif()

# The running desk end to end (xvfb-run -a, the sink recorded): with each popup or menu of the main
# window open, every press that starts or stops a cue is heard at once and closes it, and Escape in
# a popup's field stops all.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_overlay_presses_e2e overlay_presses_e2e_test.cpp LABELS "main_window;window;pulseaudio"
    TIMEOUT 1200 PULSEAUDIO)
endif()

# The running desk's main window (xvfb-run -a) on a realistic show, judged by the window tests'
# legibility check in list and pad view, under each kind of alert and with its own popups open,
# in both themes and every interface size; the check's page script is a header of the shell's
# test helpers. It runs alone: it counts the notification badge, and beside other tests on two
# processors its desk's stream once underran and the dropout notice made the count one more.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_main_window_legibility_e2e main_window_legibility_e2e_test.cpp LABELS "main_window;window"
    PROPERTIES RUN_SERIAL TRUE)
  tolvane_test_program(legibility_e2e desktop_main_window_legibility_e2e)
  target_include_directories(${legibility_e2e} PRIVATE "${PROJECT_SOURCE_DIR}/webview-shell/include")
  target_link_libraries(${legibility_e2e} PRIVATE fmt::fmt)
endif()
