# The notifications bell and the system toasts (desktop/src/ui/components/notifications/, module
# path ui::components::notifications): the bell over the store's notification list and the shared
# controls; the toasts reach the session bus's notification server through GDBus (GIO).
if(NOT TOLVANE_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_GIO REQUIRED IMPORTED_TARGET gio-2.0)
  tolvane_ui_library(tolvane_ui_notifications FOLDERS ui/components/notifications
    DEPS tolvane_engine_state shared_ui_controls reactive runtime PRIVATE_DEPS PkgConfig::TOLVANE_GIO)
  tolvane_link_later(TARGETS desktop_notifications_tests LIBS tolvane_ui_notifications WHOLE_STORE)

  # The system toast against a fake notification server on a private session bus.
  tolvane_bus_test(desktop_system_toast SOURCE system_toast_test.cpp
    LIBS tolvane_ui_notifications PkgConfig::TOLVANE_GIO LABELS "notifications"
    OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
endif()

# The list's rows laid out by the main style sheet in a real WebKitGTK page under Xvfb.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_notification_rows_window SOURCES notification_rows_window_test.cpp
    LIBS shared_ui_controls LABELS "notifications;window")
endif()
