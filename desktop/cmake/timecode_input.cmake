# The timecode field (desktop/src/ui/components/timecode_input/, module path
# ui::components::timecode_input): a position typed as a timecode in overwrite mode. The Edit Cue
# window links it for its timecode popup (and so do its toolbar tests); the go track editor will.
if(NOT TOLVANE_FUZZ)
  file(GLOB timecode_input_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/ui/components/timecode_input/*.cpp")
  add_library(tolvane_timecode_input STATIC ${timecode_input_sources})
  tolvane_warnings(tolvane_timecode_input)
  target_include_directories(tolvane_timecode_input PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(tolvane_timecode_input PUBLIC tolvane_engine_timecode_core reactive runtime)

  # The overwrite listener is checked in a page double under node when node is there (the test
  # says it skipped otherwise).
  function(_tolvane_timecode_input_setup)
    if(TARGET tolvane_edit_cue)
      target_link_libraries(tolvane_edit_cue PUBLIC tolvane_timecode_input)
    endif()
    if(TARGET desktop_edit_cue_toolbar_tests)
      find_program(TOLVANE_NODE NAMES node nodejs)
      target_compile_definitions(desktop_edit_cue_toolbar_tests PRIVATE
        TIMECODE_INPUT_PAGE_CHECK="${CMAKE_CURRENT_SOURCE_DIR}/tests/edit_cue_toolbar/overwrite_page_check.js")
      if(TOLVANE_NODE)
        target_compile_definitions(desktop_edit_cue_toolbar_tests PRIVATE TOLVANE_NODE="${TOLVANE_NODE}")
      endif()
    endif()
  endfunction()
  cmake_language(DEFER CALL _tolvane_timecode_input_setup)
endif()
