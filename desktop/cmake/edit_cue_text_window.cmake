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
  endfunction()
  cmake_language(DEFER CALL _tolvane_edit_cue_text_window_setup)
endif()
