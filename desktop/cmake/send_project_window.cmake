# The Send Project window (desktop/src/ui/windows/send_project/, module path ui::windows::send_project),
# built into the main window's library, which opens it. Every test folder named send_project* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB send_project_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/send_project/*.cpp")
  # The setting row label with its help icon, which no other library builds yet.
  list(APPEND send_project_window_sources "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/general_settings.cpp")
  function(_tolvane_send_project_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${send_project_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_send_project.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_send_project_window_setup)
endif()

if(NOT TOLVANE_FUZZ)
  # The Send Project window in a real WebKitGTK page under a private X display (xvfb-run -a): opened
  # by its opener while desks announce themselves on the loopback, a row chosen by a real click,
  # photographed in both themes.
  tolvane_window_test(desktop_send_project_window SOURCES send_project_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "send;window")
endif()
