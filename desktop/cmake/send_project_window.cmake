# The Send Project window (desktop/src/ui/windows/send_project/, module path ui::windows::send_project),
# built into the main window's library, which opens it. Every test folder named send_project* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB send_project_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/send_project/*.cpp")
  # The setting row label with its help icon, which no other library builds yet.
  list(APPEND send_project_window_sources "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/general_settings.cpp")
  tolvane_link_later(TARGETS tolvane_main_window SOURCES ${send_project_window_sources})
  tolvane_link_later(MATCHING "^desktop_send_project.*_tests$" LIBS tolvane_main_window WHOLE_STORE)
endif()

if(NOT TOLVANE_FUZZ)
  # The Send Project window in a real WebKitGTK page under a private X display (xvfb-run -a): opened
  # by its opener while desks announce themselves on the loopback, a row chosen by a real click,
  # photographed in both themes.
  tolvane_window_test(desktop_send_project_window SOURCES send_project_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "send;window")
endif()
