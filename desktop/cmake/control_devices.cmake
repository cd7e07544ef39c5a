# The control devices panel (desktop/src/ui/components/control_devices/, module path
# ui::components::control_devices): the Control Devices page of the Settings window and the form
# of one device. Over the engine, the desk's rows and the shared controls; it links no window, so
# the Settings window and the tests reach it alike.
if(NOT TOLVANE_FUZZ)
  file(GLOB ui_control_devices_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/control_devices/*.cpp")
  if(ui_control_devices_sources)
    add_library(tolvane_ui_control_devices STATIC ${ui_control_devices_sources})
    tolvane_warnings(tolvane_ui_control_devices)
    target_include_directories(tolvane_ui_control_devices PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_control_devices PUBLIC tolvane_ui_device_panels tolvane_ui_rows tolvane_engine
      shared_ui_controls reactive runtime fmt::fmt)
    tolvane_link_later(TARGETS tolvane_main_window PUBLIC LIBS tolvane_ui_control_devices)
    tolvane_link_later(TARGETS desktop_control_devices_tests LIBS tolvane_ui_control_devices WHOLE_STORE)
  endif()
endif()
