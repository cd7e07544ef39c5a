# The device meters, output faders and clip lamps (desktop/src/ui/components/device_meters/,
# module path ui::components::device_meters): over the application store, the level meters'
# shared controls, the live playback table and the shared controls. The top bar's output-volume
# popup mounts it; the Meters window will.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_device_meters FOLDERS ui/components/device_meters
    DEPS tolvane_engine_state tolvane_engine_project_ops tolvane_engine_playback shared_ui_controls reactive fmt::fmt)

  tolvane_link_later(TARGETS tolvane_ui_top_bar PUBLIC LIBS tolvane_ui_device_meters)
  tolvane_link_later(TARGETS desktop_device_meters_tests LIBS tolvane_ui_device_meters WHOLE_STORE)
endif()

tolvane_link_later(TARGETS bench_desktop_device_meters_bench LIBS tolvane_ui_device_meters
  WHEN tolvane_ui_device_meters WHOLE_STORE)
# The meters in a real WebKitGTK page (run it under xvfb-run -a, release preset).
tolvane_link_later(TARGETS bench_desktop_device_meters_page LIBS tolvane_ui_device_meters tolvane_main_window
  webview_shell_gtk WHEN tolvane_ui_device_meters WHOLE_STORE)

# The top bar's output-volume popup in a real WebKitGTK page under a private X display (xvfb-run -a).
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_device_meters_window SOURCES device_meters_window_test.cpp
    LIBS tolvane_ui_top_bar tolvane_ui_device_meters shared_ui_controls LABELS "meters;window")
endif()

# The running desk end to end (xvfb-run -a, the private PulseAudio daemon): the popup's meters and
# a fader heard on a null sink's monitor while a cue plays, and saved.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_device_meters_e2e device_meters_e2e_test.cpp LABELS "meters;window;pulseaudio" PULSEAUDIO)
endif()
