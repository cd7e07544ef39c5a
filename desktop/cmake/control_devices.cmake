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
  endif()
  function(_tolvane_control_devices_setup)
    if(TARGET tolvane_main_window AND TARGET tolvane_ui_control_devices)
      target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_control_devices)
    endif()
    if(TARGET desktop_control_devices_tests AND TARGET tolvane_ui_control_devices)
      target_link_libraries(desktop_control_devices_tests PRIVATE tolvane_ui_control_devices)
      # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
      # inside std::shared_ptr at -O2.
      target_compile_options(desktop_control_devices_tests PRIVATE
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_control_devices_setup)
endif()
