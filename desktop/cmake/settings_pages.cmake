# The Remote and General pages of the Settings window (desktop/src/ui/components/general_settings/
# and remote_settings/, module paths ui::components and ui::components::remote_settings), with the
# footer and rows they share. They use the setting row label that the main window's library
# builds, so they are built into that library too, with the Settings window that shows them.
if(NOT TOLVANE_FUZZ)
  file(GLOB settings_pages_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/general_settings/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/remote_settings/*.cpp")
  function(_tolvane_settings_pages_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${settings_pages_sources})
    endif()
    # The pages' tests mount them on a TestRenderer over a real store.
    if(TARGET desktop_settings_pages_tests)
      target_link_libraries(desktop_settings_pages_tests PRIVATE tolvane_main_window webview_shell_gtk)
      target_compile_options(desktop_settings_pages_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_settings_pages_setup)
endif()
