# The Edit cue text window (desktop/src/ui/windows/edit_cue_text/, module path ui::windows::edit_cue_text),
# built into the main window's library, which opens it. Every test folder named edit_cue_text* tests it
# through that library.
if(NOT TOLVANE_FUZZ)
  file(GLOB edit_cue_text_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/windows/edit_cue_text/*.cpp")
  function(_tolvane_edit_cue_text_window_setup)
    if(TARGET tolvane_main_window)
      target_sources(tolvane_main_window PRIVATE ${edit_cue_text_window_sources})
    endif()
    get_property(desktop_targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(test_target IN LISTS desktop_targets)
      if(test_target MATCHES "^desktop_edit_cue_text.*_tests$")
        target_link_libraries(${test_target} PRIVATE tolvane_main_window)
        target_compile_options(${test_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
      endif()
    endforeach()
    # The keystroke and open-to-first-frame benchmark mounts the root and opens it in real pages.
    if(TARGET bench_desktop_edit_cue_text_window AND TARGET webview_shell_gtk)
      target_link_libraries(bench_desktop_edit_cue_text_window PRIVATE tolvane_main_window webview_shell_gtk
        PkgConfig::TOLVANE_GTK3)
      target_compile_options(bench_desktop_edit_cue_text_window PRIVATE
        $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_edit_cue_text_window_setup)
endif()

# The window in a real WebKitGTK page under a private X display (xvfb-run -a): keys by xdotool,
# real clicks on the toolbar, screenshots in both themes.
if(NOT TOLVANE_FUZZ AND TARGET webview_shell_gtk)
  tolvane_window_test(desktop_edit_cue_text_window SOURCES edit_cue_text_window_test.cpp
    LIBS tolvane_main_window PkgConfig::TOLVANE_GTK3 fmt::fmt LABELS "edit_cue_text;window")
endif()

# The running desk end to end (xvfb-run -a): Ctrl+T opens the window, bold typed text is saved and
# shown by the main window.
if(NOT TOLVANE_FUZZ)
  tolvane_desk_e2e_test(desktop_edit_cue_text_e2e edit_cue_text_e2e_test.cpp LABELS "edit_cue_text;window")
endif()
