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

  function(_tolvane_ui_notifications_tests_setup)
    if(TARGET desktop_notifications_tests)
      target_link_libraries(desktop_notifications_tests PRIVATE tolvane_ui_notifications)
      target_compile_options(desktop_notifications_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_ui_notifications_tests_setup)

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
  find_program(TOLVANE_XVFB_RUN xvfb-run)
  add_executable(desktop_notification_rows_window_tests "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/notification_rows_window_test.cpp")
  tolvane_warnings(desktop_notification_rows_window_tests)
  target_include_directories(desktop_notification_rows_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/window-tests")
  target_link_libraries(desktop_notification_rows_window_tests PRIVATE shared_ui_controls webview_shell_gtk
    GTest::gtest_main Threads::Threads)
  target_compile_options(desktop_notification_rows_window_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(TOLVANE_SANITIZE MATCHES "undefined")
    # As in the clock layout test: JavaScriptCore and UBSan's vptr check do not agree.
    target_compile_options(desktop_notification_rows_window_tests PRIVATE -fno-sanitize=vptr)
  endif()
  if(TOLVANE_XVFB_RUN)
    add_test(NAME desktop_notification_rows_window COMMAND "${TOLVANE_XVFB_RUN}" -a $<TARGET_FILE:desktop_notification_rows_window_tests>)
    set_tests_properties(desktop_notification_rows_window PROPERTIES LABELS "notifications;window" TIMEOUT 180
      ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")
  endif()
endif()
