# The control devices panel (desktop/src/ui/components/control_devices/, module path
# ui::components::control_devices): the Control Devices page of the Settings window and the form
# of one device. Over the engine, the desk's rows and the shared controls; it links no window, so
# the Settings window and the tests reach it alike.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_control_devices FOLDERS ui/components/control_devices
    DEPS tolvane_ui_device_panels tolvane_ui_rows tolvane_engine shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_control_devices)
    tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_control_devices)
    tolvane_link_later(TARGETS desktop_control_devices_tests LIBS tolvane_ui_control_devices WHOLE_STORE)
  endif()
endif()
