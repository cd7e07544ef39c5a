# What the device tabs of the Settings window share (desktop/src/ui/components/device_panels/,
# module path ui::components::device_panels): the selected row, the keys and the deletion of
# their lists, the lists' handlers and the Add button above them. Over the engine, the key bridge
# and the outputs panel's row selection.
#
# The MIDI Devices tab (desktop/src/ui/components/midi_devices/, module path
# ui::components::midi_devices) builds on it. Each links no window, so the Settings window and
# the tests reach them alike.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_device_panels FOLDERS ui/components/device_panels
    DEPS tolvane_ui_outputs tolvane_engine shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_device_panels)
    tolvane_ui_library(tolvane_ui_midi_devices FOLDERS ui/components/midi_devices
      DEPS tolvane_ui_device_panels tolvane_ui_rows)
  endif()

  function(_tolvane_device_panels_setup)
    # The Settings window, in the main window's library, shows the MIDI Devices tab.
    if(TARGET tolvane_main_window AND TARGET tolvane_ui_midi_devices)
      target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_midi_devices)
    endif()
    # Every test folder named device_panels* or midi_devices* tests these components on their own.
    foreach(name desktop_device_panels_tests desktop_midi_devices_tests bench_desktop_midi_devices_poll)
      tolvane_test_program(test_target ${name})
      if(test_target)
        if(TARGET tolvane_ui_midi_devices)
          target_link_libraries(${test_target} PRIVATE tolvane_ui_midi_devices)
        else()
          target_link_libraries(${test_target} PRIVATE tolvane_ui_device_panels)
        endif()
        # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
        # inside std::shared_ptr at -O2.
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL _tolvane_device_panels_setup)
endif()
