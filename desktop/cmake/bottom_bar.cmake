# The main window's status bar (desktop/src/ui/components/bottom_bar/, module path
# ui::components::bottom_bar): on the application store, the shared controls and the interface
# listing of the timecode subsystem. The main window links it; its tests are in
# desktop/tests/bottom_bar/.
if(NOT TOLVANE_FUZZ)
  tolvane_ui_library(tolvane_ui_bottom_bar FOLDERS ui/components/bottom_bar
    DEPS tolvane_engine_state tolvane_engine_timecode tolvane_engine_jobs shared_ui_controls reactive runtime fmt::fmt)
  if(TARGET tolvane_ui_bottom_bar)
    function(_tolvane_ui_bottom_bar_links)
      # The main window's root places the bar.
      if(TARGET tolvane_main_window)
        get_target_property(main_window_type tolvane_main_window TYPE)
        if(main_window_type STREQUAL "INTERFACE_LIBRARY")
          target_link_libraries(tolvane_main_window INTERFACE tolvane_ui_bottom_bar)
        else()
          target_link_libraries(tolvane_main_window PUBLIC tolvane_ui_bottom_bar)
        endif()
      endif()
      tolvane_test_program(bottom_bar_tests desktop_bottom_bar_tests)
      if(bottom_bar_tests)
        # The bell and the export status in their slots, as the main window mounts them.
        target_link_libraries(${bottom_bar_tests} PRIVATE tolvane_ui_bottom_bar tolvane_ui_notifications
          tolvane_ui_export_status)
        # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
        # inside std::shared_ptr at -O2 under ThreadSanitizer.
        target_compile_options(${bottom_bar_tests} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
      tolvane_test_program(flags_bench bench_desktop_big_show_flags)
      if(flags_bench)
        target_link_libraries(${flags_bench} PRIVATE tolvane_ui_bottom_bar)
        target_compile_options(${flags_bench} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endfunction()
    cmake_language(DEFER CALL _tolvane_ui_bottom_bar_links)
  endif()
endif()
