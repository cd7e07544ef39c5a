# The main window's tool bar (desktop/src/ui/components/top_bar/, module path
# ui::components::top_bar): over the application store, the project operations that add cues from
# files, the audio file dialog and the shared controls. The root mounts it; it links no window.
if(NOT TOLVANE_FUZZ)
  file(GLOB top_bar_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/top_bar/*.cpp")
  if(top_bar_sources)
    add_library(tolvane_ui_top_bar STATIC ${top_bar_sources})
    tolvane_warnings(tolvane_ui_top_bar)
    target_include_directories(tolvane_ui_top_bar PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(tolvane_ui_top_bar PUBLIC tolvane_engine_state tolvane_engine_project_ops tolvane_app
      shared_ui_controls reactive fmt::fmt)

    function(_tolvane_top_bar_tests_setup)
      if(TARGET desktop_top_bar_tests)
        target_link_libraries(desktop_top_bar_tests PRIVATE tolvane_ui_top_bar)
        # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report
        # inside std::shared_ptr at -O2.
        target_compile_options(desktop_top_bar_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endfunction()
    cmake_language(DEFER CALL _tolvane_top_bar_tests_setup)
  endif()
endif()
