# The notifications bell and the system toasts (desktop/src/ui/components/notifications/, module
# path ui::components::notifications): the bell over the store's notification list and the shared
# controls; the toasts reach the session bus's notification server through GDBus (GIO).
if(NOT TOLVANE_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_GIO REQUIRED IMPORTED_TARGET gio-2.0)
  file(GLOB ui_notifications_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/notifications/*.cpp")
  add_library(tolvane_ui_notifications STATIC ${ui_notifications_sources})
  tolvane_warnings(tolvane_ui_notifications)
  target_include_directories(tolvane_ui_notifications PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_ui_notifications PUBLIC tolvane_engine_state shared_ui_controls reactive runtime
    PRIVATE PkgConfig::TOLVANE_GIO)
  tolvane_link_later(TARGETS desktop_notifications_tests LIBS tolvane_ui_notifications WHOLE_STORE)

  # The system toast against a fake notification server on a private session bus: the whole
  # program runs under dbus-run-session, which starts the bus and ends it with the program.
  add_executable(desktop_system_toast_tests "${CMAKE_CURRENT_SOURCE_DIR}/bus-tests/system_toast_test.cpp")
  tolvane_warnings(desktop_system_toast_tests)
  target_include_directories(desktop_system_toast_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_link_libraries(desktop_system_toast_tests PRIVATE tolvane_ui_notifications PkgConfig::TOLVANE_GIO
    GTest::gtest_main Threads::Threads)
  target_compile_options(desktop_system_toast_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  find_program(TOLVANE_DBUS_RUN_SESSION dbus-run-session)
  if(TOLVANE_DBUS_RUN_SESSION)
    add_test(NAME desktop_system_toast COMMAND "${TOLVANE_DBUS_RUN_SESSION}" -- $<TARGET_FILE:desktop_system_toast_tests>)
    set_tests_properties(desktop_system_toast PROPERTIES LABELS "notifications" TIMEOUT 120)
  endif()
endif()

# The list's rows laid out by the main style sheet in a real WebKitGTK page under Xvfb.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_notification_rows_window SOURCES notification_rows_window_test.cpp
    LIBS shared_ui_controls LABELS "notifications;window")
endif()
