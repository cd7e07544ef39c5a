# The Remote and General pages of the Settings window (desktop/src/ui/components/general_settings/
# and remote_settings/, module paths ui::components and ui::components::remote_settings), with the
# footer and rows they share. They use the setting row label that the main window's library
# builds, so they are built into that library too, with the Settings window that shows them.
if(NOT TOLVANE_FUZZ)
  file(GLOB settings_pages_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/general_settings/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/remote_settings/*.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${settings_pages_sources})
  # The pages' tests mount them on a TestRenderer over a real store; the tab switch benchmark
  # mounts the Settings window's root in a real page.
  tolvane_link_later(TARGETS desktop_settings_pages_tests bench_desktop_settings_tab_page
    LIBS tolvane_main_window webview_shell_gtk WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The two pages in the real Settings window under a private X display (xvfb-run -a): layout,
  # a real field's commit on focus-out, the interface size, screenshots in both themes.
  tolvane_window_test(desktop_settings_pages_window SOURCES settings_pages_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "settings;window")
endif()

if(NOT TOLVANE_FUZZ)
  # The two pages end to end in the running desk (xvfb-run -a) with the private PulseAudio daemon:
  # an OSC port typed on the Remote tab is saved and plays the selected cue; "Small" on the General
  # tab shrinks every open window. The /go waits for the desk's analysis of the cue's audio, which
  # on a busy machine can take minutes.
  tolvane_desk_e2e_test(desktop_settings_pages_e2e settings_pages_e2e_test.cpp LABELS "settings;window;pulseaudio" PULSEAUDIO
    PROPERTIES TIMEOUT 600)
endif()

if(NOT TOLVANE_FUZZ)
  # Input that acts once in the real Edit Cue and Settings windows (xvfb-run -a): a key's bridge
  # message, and a click made while an edited field holds the focus.
  tolvane_window_test(desktop_input_once_window SOURCES input_once_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "settings;edit_cue;window")
endif()
